// Finding and starting the headless browser the gallery tests drive. The
// browser comes from $TESSEL_BROWSER, else the first of the usual names on
// PATH; it runs with a fresh empty profile that is removed afterwards.
import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';

const kBrowserNames = ['chromium-headless-shell', 'headless_shell', 'chromium', 'chromium-browser'];
// Where Debian puts the shell when its directory is not on PATH.
const kKnownPlaces = ['/usr/lib/chromium/chromium-headless-shell', '/usr/lib/chromium/headless_shell'];

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

/** The browser's path, or null when none can be found. */
export function findBrowser() {
  const chosen = process.env.TESSEL_BROWSER;
  if (chosen) return executable(chosen) ? chosen : null;
  const dirs = (process.env.PATH || '').split(delimiter).filter(Boolean);
  for (const name of kBrowserNames) {
    for (const dir of dirs) {
      if (executable(join(dir, name))) return join(dir, name);
    }
  }
  return kKnownPlaces.find(executable) || null;
}

/** Starts the browser; close() ends it and removes its profile. */
export async function launchBrowser(executablePath) {
  const {default: puppeteer} = await import('puppeteer-core');
  const profile = mkdtempSync(join(tmpdir(), 'tessel-browser-'));
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, 'about:blank',
  ];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath, ignoreDefaultArgs: true, args, pipe: true, headless: 'shell',
    defaultViewport: {width: 1200, height: 800},
  });
  return {
    browser,
    version: await browser.version(),
    async close() {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

/** A new page that records every console error, page error and dialog. */
export async function watchedPage(browser, problems) {
  const page = await browser.newPage();
  page.on('console', message => {
    if (message.type() === 'error' || message.type() === 'warn') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  page.on('dialog', async dialog => {
    problems.push(`dialog ${dialog.type()}: ${dialog.message()}`);
    await dialog.dismiss();
  });
  page.on('request', request => {
    if (!request.url().startsWith('file:') && !request.url().startsWith('data:')) {
      problems.push(`request: ${request.url()}`);
    }
  });
  return page;
}
