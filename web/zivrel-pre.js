// The page's side of the app (put into zivrel.js before Emscripten's runtime): lasting storage,
// the start screen that asks for the camera, and starting the app with its arguments.
(function () {
  var params = new URLSearchParams(typeof location != 'undefined' ? location.search : '');

  // Preferences, packs and pictures live in IndexedDB-backed folders, read back before start.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.HOME = '/zivrel';
    ENV.XDG_PICTURES_DIR = '/zivrel/pictures';
    FS.mkdir('/zivrel');
    FS.mount(IDBFS, {}, '/zivrel');
    addRunDependency('zivrel-storage');
    FS.syncfs(true, function (err) {
      if (err) console.warn('zivrel: stored files could not be read: ' + err);
      ['/zivrel/config', '/zivrel/data', '/zivrel/pictures'].forEach(function (d) {
        try { FS.mkdir(d); } catch (e) { /* there already */ }
      });
      removeRunDependency('zivrel-storage');
    });
  });

  var ready = false, choice = null, started = false;
  var el = function (id) { return document.getElementById(id); };

  function args() {
    var here = location.href.split('?')[0].split('#')[0];
    var folder = here.substring(0, here.lastIndexOf('/'));
    var a = ['--camera', choice, '--assets', '/assets', '--config-dir', '/zivrel/config',
             '--data-dir', '/zivrel/data', '--pack-server', folder + '/packs',
             // The canvas follows its CSS size (the whole page) when asked for another one.
             '--width', '16', '--height', '16'];
    if (params.get('scene')) a.push('--scene', params.get('scene'));
    if (params.get('seed')) a.push('--seed', params.get('seed'));
    return a;
  }

  function maybeStart() {
    if (started) return;
    if (!ready || !choice) {
      if (choice && el('loading')) el('loading').textContent = 'Almost ready…';
      return;
    }
    started = true;
    if (el('start')) el('start').style.display = 'none';
    Module.zvStarted = true;
    callMain(args());
  }

  Module.onRuntimeInitialized = function () {
    ready = true;
    if (el('loading')) el('loading').textContent = '';
    maybeStart();
  };
  Module.setStatus = function (text) {
    if (el('loading') && !ready) el('loading').textContent = text ? text.replace('Downloading data...', 'Loading…') : '';
  };

  // Full screen and landscape where the browser lets us (tablets), quietly otherwise.
  function bigScreen() {
    var d = document.documentElement;
    var p = d.requestFullscreen ? d.requestFullscreen({navigationUI: 'hide'}) : null;
    var lock = function () {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(function () {});
    };
    if (p && p.then) p.then(lock).catch(function () {}); else lock();
  }

  // Tablets start sound only from a touch: wake the audio on each of the first touches.
  function wakeAudio() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }
  ['pointerup', 'touchend', 'keydown', 'click'].forEach(function (t) {
    document.addEventListener(t, wakeAudio, true);
  });

  function refused(err) {
    var name = err && err.name;
    var text = name === 'NotFoundError' || name === 'OverconstrainedError'
      ? 'No camera was found on this device, so Zivrel shows a pretend desk with the cards on it instead.'
      : name === 'NotAllowedError' || name === 'SecurityError'
        ? 'The camera was not allowed, so Zivrel shows a pretend desk with the cards on it instead.'
        : 'The camera could not be started, so Zivrel shows a pretend desk with the cards on it instead.';
    console.warn('zivrel: no camera: ' + (name || err));
    el('refusedText').textContent = text;
    el('ask').style.display = 'none';
    el('refused').style.display = 'block';
    Module.zvCameraRefused = name || String(err);
  }

  function askCamera() {
    bigScreen();
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      refused({name: 'NotFoundError'});
      return;
    }
    navigator.mediaDevices.getUserMedia({
      audio: false,
      video: {facingMode: 'environment', width: {ideal: 640}, height: {ideal: 480}}
    }).then(function (stream) {
      var video = el('video');
      video.srcObject = stream;
      var cam = Module.zvCamera = {video: video, stream: stream};
      if (video.requestVideoFrameCallback) {
        cam.frames = 0;
        var count = function () { cam.frames++; video.requestVideoFrameCallback(count); };
        video.requestVideoFrameCallback(count);
      }
      var go = function () { choice = 'browser'; maybeStart(); };
      video.play().then(go).catch(go);
    }).catch(refused);
  }

  function wire() {
    if (!el('start')) return;  // a page without the start screen starts the app itself
    el('useCamera').addEventListener('click', askCamera);
    el('noCamera').addEventListener('click', function () { bigScreen(); choice = 'virtual'; maybeStart(); });
    el('goOn').addEventListener('click', function () { bigScreen(); choice = 'virtual'; maybeStart(); });
    if (params.get('camera') === 'virtual') { choice = 'virtual'; maybeStart(); }
  }
  if (typeof document != 'undefined') {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
    else wire();
  }
})();
