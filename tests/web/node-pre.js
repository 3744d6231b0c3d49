// The browser, as far as the backends under test meet it, for the wasm tests under node: a
// loopback HTTP server for Fetch, and stand-ins for window.open, Web Share and the camera's
// <video>. Each records what the app asked of it, for the tests to read back.
(function () {
  if (typeof process !== 'object' || typeof require !== 'function') return;
  // Emscripten would fetch the .wasm by its file name, which node's fetch cannot: hand it over.
  Module.wasmBinary = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));

  var http = require('http');
  var body = Buffer.alloc(200 * 1024);
  for (var i = 0; i < body.length; i++) body[i] = (i * 7 + 3) & 255;
  var server = http.createServer(function (req, res) {
    var url = req.url.split('?')[0];
    if (url === '/pack') {
      res.writeHead(200, {'Content-Length': body.length});
      // In pieces, so progress is seen between them.
      var at = 0;
      var next = function () {
        if (at >= body.length) return res.end();
        res.write(body.subarray(at, at + 32768));
        at += 32768;
        setTimeout(next, 5);
      };
      next();
    } else if (url === '/missing') {
      res.writeHead(404, {'Content-Type': 'text/html'});
      res.end('<h1>not here</h1>');
    } else if (url === '/stall') {
      res.writeHead(200, {'Content-Length': body.length});
      res.write(body.subarray(0, 1000));  // then nothing
    } else if (url === '/hang') {
      // never answers
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  Module.zvTestBody = body;
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('test-server');
    server.listen(0, '127.0.0.1', function () {
      Module.zvTestPort = server.address().port;
      removeRunDependency('test-server');
    });
    server.unref();
  });

  // Set after Emscripten has decided it runs under node (a window would make it think "page").
  Module.preRun.push(function () {
    var opened = Module.zvOpened = [];
    globalThis.window = globalThis.window || {};
    globalThis.window.open = function (url, target, features) {
      opened.push({url: url, target: target, features: features});
      return null;
    };
    var shared = Module.zvShareCalls = [];
    globalThis.navigator = globalThis.navigator || {};
    globalThis.navigator.canShare = function (d) { return !!(d && d.files && d.files.length); };
    globalThis.navigator.share = function (d) { shared.push(d); return Promise.resolve(); };
    globalThis.navigator.onLine = true;

    // The camera: a <video> whose pixels the test sets (RGBA), and a 2-D canvas that copies them.
    globalThis.document = globalThis.document || {
      createElement: function () {
        return {
          width: 0, height: 0,
          getContext: function () {
            var canvas = this;
            return {
              drawImage: function (v) { canvas.source = v; },
              getImageData: function (x, y, w, h) { return {data: canvas.source.pixels.subarray(0, w * h * 4)}; }
            };
          }
        };
      }
    };
  });
})();
