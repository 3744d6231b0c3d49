/*
 * Holds the libcurl set-up that transfers share: one-time global initialisation, the proxy
 * exceptions, the common handle options and URL scheme parsing. ApplyCommonOptions draws on
 * NoProxyList and SchemeOf, and EnsureCurl has to run before handles are made.
 */
#include "platform/net/CurlSession.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/Text.h"

namespace zv::net_detail {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const std::string& NoProxyList() {
    // Built once, so later changes to the environment are not seen. The first non-empty variable
    // wins and the other is ignored: no_proxy=intranet adds ",intranet" after the loopback names.
    static const std::string list = [] {
        std::string s = "localhost,127.0.0.1,::1";
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            if (const char* v = std::getenv(name); v != nullptr && *v != '\0') {
                s += ',';
                s += v;
                break;
            }
        }
        return s;
    }();
    return list;
}

void ApplyCommonOptions(CURL* easy, const std::string& url, long maxRedirects) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl copies string options, so url need not outlive this call.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     SchemeOf(url) == "https" ? "https" : "http,https");
    // Zero or a negative count turns redirects off altogether.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Zivrel/0.1");
}

std::string SchemeOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string scheme;
    // The flag lets schemes libcurl cannot transfer parse too, so callers get their name instead
    // of an empty string.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            scheme = ToLower(part);
            curl_free(part);
        }
    }
    curl_url_cleanup(u);
    return scheme;
}

}  // namespace zv::net_detail
