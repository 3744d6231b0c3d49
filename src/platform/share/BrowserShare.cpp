// The browser's share sheet: Web Share with the pictures as files where the browser offers it
// (tablets and phones), else each picture is handed over as a download.
#include <emscripten.h>

#include "platform/base/Log.h"
#include "platform/share/SystemShare.h"

// 1: the share sheet opened, 2: downloaded, 0: the file could not be read.
// Module.zvShared keeps a note of each hand-over for the page's tests.
EM_JS(int, zv_browser_share, (const char* pathPtr, const char* subjectPtr, const char* textPtr), {
    var path = UTF8ToString(pathPtr);
    var data;
    try {
        data = FS.readFile(path);
    } catch (e) {
        return 0;
    }
    var name = path.split("/").pop();
    var lower = name.toLowerCase();
    var type = lower.endsWith(".jpg") || lower.endsWith(".jpeg") ? "image/jpeg" : "image/png";
    var file = new File([data], name, {
        type:
            type
    });
    var note = {name : name, bytes : data.length, type : type, via : ""};
    (Module.zvShared || (Module.zvShared = [])).push(note);
    var download = function() {
        note.via = "download";
        var url = URL.createObjectURL(file);
        var a = document.createElement("a");
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(
            function() { URL.revokeObjectURL(url); }, 30000);
    };
    if (navigator.canShare && navigator.share && navigator.canShare({files : [file]})) {
        note.via = "share";
        navigator
            .share({title : UTF8ToString(subjectPtr), text : UTF8ToString(textPtr), files : [file]})
            .catch(function(e) {
                if (!e || e.name != "AbortError") download();  // closing the sheet is an answer
            });
        return 1;
    }
    download();
    return 2;
});

namespace zv::share_detail {

bool SystemShare(const ShareRequest& r) {
    if (r.files.empty()) {
        Log::Warning("share: nothing to share");
        return false;
    }
    bool ok = true;
    for (const auto& f : r.files) {
        const int how = zv_browser_share(f.c_str(), r.subject.c_str(), r.text.c_str());
        if (how == 0)
            Log::Warning("share: cannot read " + f);
        else
            Log::Info(std::string("share: ") + (how == 1 ? "share sheet for " : "download of ") +
                      f);
        ok = ok && how != 0;
    }
    return ok;
}

void SetSystemProgram(const std::string&) {}

}  // namespace zv::share_detail
