// The benchmark page in headless Chromium: prints the tracker's frame times in the browser
// (bench.html, wasm SIMD128) for docs/performance.md, beside the native zivrel-tracker-frames.
//   node bench.mjs PAGE_DIR [FRAMES]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const pageDir = path.resolve(process.argv[2] || 'build-web/page');
const frames = process.argv[3] || '200';
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const file = path.join(pageDir, path.normalize(decodeURIComponent(req.url.split('?')[0])));
  if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zivrel-chromium-'));
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, userDataDir: profile, args, protocolTimeout: 600000});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/bench.html?frames=${frames}`);
  await page.waitForFunction(() => window.zvBenchDone, {timeout: 600000, polling: 500});
  const done = await page.evaluate(() => window.zvBenchDone);
  console.log(done.text.trim());
  process.exitCode = done.code;
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
