// End to end in headless Chromium with a fake camera: the page from its start screen through the
// information panel and the language choice to Numbers, where card 3 lies on the desk; the
// photo button's picture; preferences and the stored pack after a reload. Driven through the
// DevTools protocol (puppeteer-core with the machine's Chromium), with touches on the places
// the app itself says its controls are.
//
//   node e2e.mjs PAGE_DIR CAMERA.y4m OUT_DIR
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [pageArg, clip, outDir] = process.argv.slice(2);
if (!pageArg || !clip || !outDir) {
  console.error('usage: node e2e.mjs PAGE_DIR CAMERA.y4m OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, {recursive: true});
const pageDir = path.resolve(pageArg);

// The page's own little server, on this machine only; it notes what was asked of it.
const requests = [];
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const url = decodeURIComponent(req.url.split('?')[0]);
  requests.push(url);
  const file = path.join(pageDir, path.normalize(url));
  if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Content-Length': fs.statSync(file).size, 'Cache-Control': 'no-cache'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zivrel-chromium-'));
const args = [
  // The network is closed here: nothing of Chromium's own may try to reach out.
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  `--use-file-for-fake-video-capture=${path.resolve(clip)}`,
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, userDataDir: profile, args,
  protocolTimeout: 120000,
});

let failures = 0, passed = 0;
const log = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (ok) passed++; else failures++;
  return ok;
}

try {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 640, hasTouch: true});
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));

  const dump = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._zv_web_dump())));
  // Where the app lays a node (or an item of the open dropdown list) out, in the canvas's
  // pixels, turned into the page's CSS pixels.
  const toPage = (s) => page.evaluate((s) => {
    if (!s) return null;
    const at = JSON.parse(s), c = Module.canvas, r = c.getBoundingClientRect();
    return {x: r.left + at.x * r.width / c.width, y: r.top + at.y * r.height / c.height};
  }, s);
  const point = async (p) => toPage(await page.evaluate((p) => Module.ccall('zv_web_point', 'string', ['string'], [p]), p));
  const itemPoint = async (i) => toPage(await page.evaluate((i) => Module.ccall('zv_web_dropdown_item', 'string', ['number'], [i]), i));
  async function waitFor(what, fn, seconds = 30) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      let v = null;
      try { v = await fn(); } catch (e) { v = null; }
      if (v) return v;
      if (Date.now() > end) {
        // What the app showed then, for whoever reads the failure.
        try { fs.writeFileSync(path.join(outDir, 'last-dump.json'), JSON.stringify(await dump(), null, 1)); } catch (e) { /* no app */ }
        await shot('failed.png').catch(() => {});
        throw new Error(`timed out after ${seconds} s waiting for ${what}`);
      }
      await new Promise((ok) => setTimeout(ok, 200));
    }
  }
  const active = async (p) => (await dump()).objects.some((o) => o.path === p && o.active);
  // A finger on the control: where the app lays it out, through the browser's touch events.
  async function tap(p) {
    const at = await waitFor(`${p} on screen`, async () => (await active(p)) && point(p));
    await page.touchscreen.tap(at.x, at.y);
  }
  // A grown-up's finger kept on the control for a while (the grown-up gate's hold button).
  async function hold(p, seconds) {
    const at = await waitFor(`${p} on screen`, async () => (await active(p)) && point(p));
    await page.touchscreen.touchStart(at.x, at.y);
    await new Promise((ok) => setTimeout(ok, seconds * 1000));
    await page.touchscreen.touchEnd();
  }
  async function shot(name) {
    await page.screenshot({path: path.join(outDir, name)});
  }
  async function startPage() {
    await page.goto(`${origin}/zivrel.html`, {waitUntil: 'load'});
    await waitFor('the start screen', () => page.evaluate(() => {
      const b = document.getElementById('useCamera');
      return b && b.offsetParent !== null;
    }));
    const box = await (await page.$('#useCamera')).boundingBox();
    return box;
  }

  // 1. The start screen asks for the camera; the fake one is granted.
  let box = await startPage();
  await shot('01-start.png');
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await waitFor('the app to start', () => page.evaluate(() => Module.zvStarted === true));
  await waitFor('the information panel', () => active('Canvas/Panel_ARInfo/btnAR'), 60);
  check(await page.evaluate(() => !!(Module.zvCamera && Module.zvCamera.stream)), 'the page has the camera');
  await new Promise((ok) => setTimeout(ok, 500));
  await shot('02-information.png');

  // 2. Information, then the language panel: Hebrew from the dropdown, then start.
  await tap('Canvas/Panel_ARInfo/btnAR');
  await waitFor('the language panel', () => active('Canvas/panelLanguage/languageDropdown'));
  await tap('Canvas/panelLanguage/languageDropdown');
  // Hebrew is the second language of the list.
  const hebrew = await waitFor('the dropdown list', () => itemPoint(1));
  await page.touchscreen.tap(hebrew.x, hebrew.y);
  await waitFor('Hebrew chosen', async () => (await dump()).prefs.CurrentLanguage === 'HB');
  await shot('03-language.png');
  await tap('Canvas/panelLanguage/btnStart');

  // 3. The Hebrew pack comes through Fetch from the page's packs/ folder; then Home.
  await waitFor('the home menu', async () => (await dump()).scene === 'Home', 90);
  check(requests.filter((r) => r === '/packs/hb_audio.0').length === 1, 'the Hebrew pack was fetched once');
  await new Promise((ok) => setTimeout(ok, 1500));
  await shot('04-home.png');

  // 4. Numbers, with card 3 lying on the desk in front of the camera.
  await tap('Canvas/Panel_Home/btnNumber');
  await tap('Canvas/Panel_NumberInfo/btnStart');
  await waitFor('the Numbers scene', async () => (await dump()).scene === 'Numbers', 60);
  // Count mode puts the numeral and then the objects, one by one, on the card's anchor.
  const counted = await waitFor('card 3 counted', async () => {
    const d = await dump();
    const under = d.objects.filter((o) => o.active && o.path.startsWith('ARCamera/Anchor/') &&
                                          o.path.split('/').length === 3);
    return under.length >= 4 ? under : null;
  }, 60);
  await new Promise((ok) => setTimeout(ok, 1500));
  await shot('05-numbers-card3.png');
  const names = counted.map((o) => o.path.split('/')[2]);
  check(names.includes('Numeral3(Clone)') && names.length === 4,
        `card 3 shows its numeral and three objects (${names.join(', ')})`);
  const onScreen = [];
  for (const o of counted) {
    const p = await point(o.path);
    if (p && p.x > 0 && p.y > 0 && p.x < 1024 && p.y < 640) onScreen.push(p);
  }
  check(onScreen.length === counted.length, `each of them is on the screen (${onScreen.length}/${counted.length})`);

  // 5. The photo button: the picture in the data folder, the preview, and its hand-over.
  await tap('Canvas/panelButtons/btnScreenShot');
  await waitFor('the preview', () => active('Canvas/panelPrivew/btnShare'), 30);
  const picture = await page.evaluate(() => {
    try {
      const d = FS.readFile('/zivrel/data/screenShot.png');
      return {bytes: d.length, png: d[0] === 0x89 && d[1] === 0x50 && d[2] === 0x4e && d[3] === 0x47};
    } catch (e) { return null; }
  });
  check(picture && picture.png && picture.bytes > 10000, `the photo is a PNG in the data folder (${picture && picture.bytes} bytes)`);
  await shot('06-preview.png');
  await tap('Canvas/panelPrivew/btnShare');
  await hold('Canvas/GrownUpGate/Panel/Card/btnHold', 2.5);
  const handed = await waitFor('the picture handed over', () => page.evaluate(() => Module.zvShared && Module.zvShared[0]), 15);
  check(handed.bytes > 10000 && (handed.via === 'share' || handed.via === 'download'),
        `the picture was handed to the browser (${handed.via}, ${handed.name}, ${handed.bytes} bytes)`);

  // 6. Everything written is stored; after a reload the app goes straight to Home in Hebrew,
  // past the information panel, with the stored pack (not fetched again).
  await waitFor('the files stored', () => page.evaluate(() => Module.zvStorage && Module.zvStorage.stored === Module.zvStorage.requested && !Module.zvStorage.busy));
  box = await startPage();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await waitFor('the app to start again', () => page.evaluate(() => Module.zvStarted === true));
  // The information panel again; past it, no language choice this time.
  await tap('Canvas/Panel_ARInfo/btnAR');
  const again = await waitFor('Home after the reload', async () => {
    const d = await dump();
    return d.scene === 'Home' ? d : null;
  }, 90);
  check(again.prefs.CurrentLanguage === 'HB' && again.prefs.isLanguage === 1, 'the preferences survived the reload');
  check(requests.filter((r) => r === '/packs/hb_audio.0').length === 1, 'the stored pack was used, not fetched again');
  await shot('07-home-after-reload.png');
} catch (e) {
  check(false, e.message);
} finally {
  fs.writeFileSync(path.join(outDir, 'console.log'), log.join('\n') + '\n');
  if (failures) console.log('last lines of the page:\n' + log.slice(-30).join('\n'));
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
console.log(`browser: ${passed} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
