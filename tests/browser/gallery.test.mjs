// The gallery page in a real headless browser: its images decode at their
// sizes and are the pictures `export` writes, the drawer view puts icons at
// their positions, filtering, sorting and the normal/selected toggle work,
// a hostile icon shows as text and runs nothing, and no page logs an error
// (content security policy violations included).
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync, rmSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {pathToFileURL} from 'node:url';

import {findBrowser, launchBrowser, watchedPage} from './browser.mjs';
import {exampleIcons, kDrawerBox, kDrawerIcons, kDrawerScroll, kHostile, makeDrawer, makeHostile, tool}
  from './fixtures.mjs';

const icontool = process.env.GALLERY_ICONTOOL;
const examples = process.env.GALLERY_EXAMPLES;
const work = process.env.GALLERY_WORK;
const screenshot = process.env.GALLERY_SCREENSHOT || join(work, 'gallery.png');

let session;
const pages = {};

function gallery(name, icons, options = {}) {
  const out = join(work, `${name}.html`);
  const result = {status: 0};
  try {
    tool(icontool, ['gallery', ...icons, '-o', out], options);
  } catch (error) {
    result.status = error.status;
  }
  return {url: pathToFileURL(out).href, ...result};
}

/** Opens a page, brings every lazily filled image in, and waits for all to decode. */
async function open(url, {script = true} = {}) {
  const problems = [];
  const page = await watchedPage(session.browser, problems);
  await page.setJavaScriptEnabled(script);
  await page.goto(url, {waitUntil: 'load'});
  if (script) {
    // Cards get their images, and drawer icons their pictures, as they come near the view.
    await page.evaluate(async () => {
      const frame = () => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      for (const selector of ['.card, .window', 'figure.di']) {
        for (const item of document.querySelectorAll(selector)) {
          item.scrollIntoView();
          await frame();
        }
      }
      window.scrollTo(0, 0);
    });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.window')].every(w => w.closest('[data-active=false]') || w.dataset.shown)
      && [...document.querySelectorAll('#grid .card:not(.failed)')]
        .every(card => card.closest('[data-active=false]') || card.querySelector('img'))
      && [...document.querySelectorAll('#drawers figure.di img')]
        .every(img => img.closest('[data-active=false]') || img.getAttribute('src')));
  }
  return {page, problems};
}

/** Every image with a source, decoded: its natural and drawn sizes. */
function decodedImages(page) {
  return page.evaluate(async () => Promise.all([...document.querySelectorAll('.card img[src]')].map(async img => {
    await img.decode();
    return {
      of: img.dataset.of || img.id, scale: img.classList.contains('x2') ? 2 : 1, card: img.closest('.card')?.dataset.name ?? null,
      naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight,
      width: img.getBoundingClientRect().width, height: img.getBoundingClientRect().height,
      rendering: getComputedStyle(img).imageRendering,
    };
  })));
}

before(async () => {
  rmSync(work, {recursive: true, force: true});
  mkdirSync(work, {recursive: true});
  session = await launchBrowser(findBrowser());
  console.log(`browser: ${session.version}`);
  // Directories as the tool takes them: the examples (no icon of their own
  // beside them), the drawer's icons (a trailing slash, as it has one), on
  // three threads; the hostile icon by name.
  // (The examples by a short name, as the screenshot shows them.)
  pages.examples = gallery('examples', ['--check', basename(examples)], {cwd: dirname(examples)});
  pages.drawer = gallery('drawer', [makeDrawer(icontool, examples, work) + '/', '-j', '3']);
  pages.hostile = gallery('hostile', [makeHostile(icontool, examples, work)]);
});

after(async () => {
  if (session) await session.close();
});

describe('the example icons', () => {
  it('decode every image at the size info reports, and 2x at twice that, drawn pixelated', async () => {
    assert.equal(pages.examples.status, 0);
    const {page, problems} = await open(pages.examples.url);
    const facts = new Map(tool(icontool, ['info', '--json', ...exampleIcons(examples)]).trim().split('\n')
      .map(line => JSON.parse(line)).map(info => [info.file.split('/').pop(), info]));
    const images = await decodedImages(page);
    // Each icon: normal, planar, planar selected, and selected when it has two images; each at 1x and 2x.
    const expected = [...facts.values()].reduce((sum, info) => sum + 2 * (2 + info.images.length), 0);
    assert.equal(images.length, expected);
    // check's findings, one badge each: every example has its notes.
    assert.ok(await page.$$eval('#grid .card', cards => cards.every(card => card.querySelector('.badge'))));
    for (const image of images) {
      const info = facts.get(image.card);
      assert.ok(info, `image outside a known card: ${JSON.stringify(image)}`);
      const {width, height} = info.images[0];
      assert.deepEqual([image.naturalWidth, image.naturalHeight], [width, height], image.of);
      assert.deepEqual([image.width, image.height], [width * image.scale, height * image.scale], image.of);
      assert.equal(image.rendering, 'pixelated');
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('show the pictures export writes, the planar ones in its grey levels', async () => {
    const {page, problems} = await open(pages.examples.url);
    for (const file of exampleIcons(examples)) {
      const name = file.split('/').pop();
      const info = JSON.parse(tool(icontool, ['info', '--json', file]));
      const kinds = [['n', []], ['pn', ['--planar']], ['ps', ['--planar', '--image', 'selected']]];
      if (info.images.length === 2) kinds.push(['s', ['--image', 'selected']]);
      for (const [suffix, options] of kinds) {
        const out = join(work, `export-${suffix}.png`);
        tool(icontool, ['export', file, ...options, '-o', out]);
        const exported = `data:image/png;base64,${readFileSync(out).toString('base64')}`;
        const same = await page.evaluate(async (cardName, suffix, exported) => {
          const card = [...document.querySelectorAll('.card')].find(c => c.dataset.name === cardName);
          const shown = document.getElementById(card.id + suffix);
          const pixels = async src => {
            const img = new Image();
            img.src = src;
            await img.decode();
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(img, 0, 0);
            return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);
          };
          const [a, b] = await Promise.all([pixels(shown.src), pixels(exported)]);
          return a.length === b.length && a.every((value, i) => value === b[i]);
        }, name, suffix, exported);
        assert.ok(same, `${name} ${suffix} differs from export ${options.join(' ')}`);
      }
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('filter by text and sort by name, type and size', async () => {
    const {page, problems} = await open(pages.examples.url);
    const visible = () => page.$$eval('#grid .card', cards => cards.filter(c => !c.hidden).map(c => c.dataset.name));
    await page.type('#filter', 'size=12');
    assert.deepEqual(await visible(), ['Project.info']);
    assert.equal(await page.$eval('#shown', o => o.textContent), '1');
    await page.$eval('#filter', input => { input.value = ''; });
    await page.type('#filter', 'TOOL');
    assert.deepEqual(await visible(), ['Project.info', 'Tool.info', 'TwoImage.info']);
    await page.$eval('#filter', input => { input.value = ''; input.dispatchEvent(new Event('input')); });
    assert.equal((await visible()).length, 4);

    const order = () => page.$$eval('#grid .card', cards => cards.map(c => c.dataset.name));
    await page.select('#sort', 'size');
    assert.deepEqual(await order(), ['Project.info', 'TwoImage.info', 'Tool.info', 'Drawer.info']);
    await page.select('#sort', 'type');
    assert.deepEqual(await order(), ['Drawer.info', 'Tool.info', 'TwoImage.info', 'Project.info']);
    await page.select('#sort', 'name');
    assert.deepEqual(await order(), ['Drawer.info', 'Project.info', 'Tool.info', 'TwoImage.info']);
    assert.deepEqual(problems, []);
    await page.setViewport({width: 1000, height: 640});
    await page.screenshot({path: screenshot, type: 'png'});
    await page.close();
  });

  it('show the overview and every card without the script, and no control that needs it', async () => {
    const {page, problems} = await open(pages.examples.url, {script: false});
    const seen = await page.evaluate(async () => {
      const visible = element => element.getClientRects().length > 0;
      await Promise.all([...document.querySelectorAll('img[src]')].map(img => img.decode()));
      return {
        thumbs: [...document.querySelectorAll('#overview .thumb')].filter(visible)
          .map(thumb => [thumb.querySelector('.label').textContent, thumb.querySelector('img').naturalWidth > 0]),
        cards: [...document.querySelectorAll('.card')].filter(visible).length,
        facts: [...document.querySelectorAll('.card dl.facts')].filter(visible).length,
        cardImages: [...document.querySelectorAll('.card img')].filter(visible).map(img => img.alt),
        controls: [...document.querySelectorAll('[data-needs-script], button, input, select, #panel, #drawers')]
          .filter(visible).map(element => element.outerHTML.slice(0, 60)),
      };
    });
    assert.deepEqual(seen.thumbs, [['Drawer', true], ['Project', true], ['Tool', true], ['TwoImage', true]]);
    assert.equal(seen.cards, 4);
    assert.equal(seen.facts, 4);
    // The normal images are the overview's; a card holds its selected one.
    assert.deepEqual(seen.cardImages, ['selected image, 1x']);
    assert.deepEqual(seen.controls, []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the drawer view', () => {
  it('puts each icon at its position less the scroll offset, in the drawer icon\'s window', async () => {
    assert.equal(pages.drawer.status, 0);
    const {page, problems} = await open(pages.drawer.url + '#drawers');
    const windows = await page.$$eval('#drawers .window', list => list.map(w => ({
      directory: w.dataset.directory,
      inner: [w.querySelector('.inner').clientWidth, w.querySelector('.inner').clientHeight],
      outer: [w.offsetWidth, w.offsetHeight],
    })));
    assert.equal(windows.length, 1);
    assert.ok(windows[0].directory.endsWith('/Box'));
    assert.deepEqual(windows[0].outer, [kDrawerBox[2], kDrawerBox[3]]);
    const placed = await page.$$eval('#drawers figure.di', figures => figures.map(figure => {
      const canvas = figure.closest('.canvas').getBoundingClientRect();
      const img = figure.querySelector('img').getBoundingClientRect();
      return {name: figure.querySelector('figcaption').textContent, left: img.left - canvas.left,
              top: img.top - canvas.top, bottom: img.bottom - canvas.top};
    }));
    const byName = new Map(placed.map(p => [p.name, p]));
    let lowest = 0;
    for (const icon of kDrawerIcons.filter(i => i.position)) {
      const at = byName.get(icon.name);
      assert.deepEqual([at.left, at.top], [icon.position[0] - kDrawerScroll[0], icon.position[1] - kDrawerScroll[1]],
                       icon.name);
      lowest = Math.max(lowest, at.bottom);
    }
    // Those without a position follow below, in name order.
    const delta = byName.get('Delta');
    const zeta = byName.get('Zeta');
    assert.ok(delta.top > lowest && zeta.top >= delta.top, JSON.stringify(placed));
    assert.ok(delta.left < zeta.left || zeta.top > delta.top, JSON.stringify(placed));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('switches between the normal and the selected images', async () => {
    const {page, problems} = await open(pages.drawer.url + '#drawers');
    const sources = () => page.$$eval('#drawers figure.di', figures => figures.map(figure => {
      const card = document.getElementById(figure.dataset.card);
      const shown = figure.querySelector('img').getAttribute('src');
      // The image's data as the page holds it: the normal one in the overview, the selected one in
      // the card's noscript body until the card is shown.
      const image = suffix => document.getElementById(card.id + suffix)?.getAttribute('src')
        ?? new RegExp(`id="${card.id + suffix}" src="([^"]*)"`).exec(card.querySelector('noscript').textContent)?.[1]
        ?? null;
      const normal = image('n');
      const selected = image('s');
      return {name: figure.querySelector('figcaption').textContent, shown: shown === normal ? 'normal'
              : shown === selected ? 'selected' : 'other', dimmed: getComputedStyle(figure.querySelector('img')).filter};
    }));
    for (const icon of await sources()) assert.equal(icon.shown, 'normal', icon.name);
    await page.click('#selected');
    for (const icon of await sources()) {
      // Gamma has a selected image; the others are shown darkened.
      if (icon.name === 'Gamma') {
        assert.equal(icon.shown, 'selected');
      } else {
        assert.equal(icon.shown, 'normal', icon.name);
        assert.match(icon.dimmed, /brightness/);
      }
    }
    await page.click('#selected');
    for (const icon of await sources()) assert.equal(icon.shown, 'normal', icon.name);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a hostile icon', () => {
  it('shows its strings as text, and nothing runs', async () => {
    assert.equal(pages.hostile.status, 0);
    const {page, problems} = await open(pages.hostile.url);
    await page.hover('.card');
    await page.click('button[data-view=drawers]');
    await page.waitForSelector('figure.di figcaption');
    const seen = await page.evaluate(() => ({
      toolTypes: [...document.querySelectorAll('.card dd code')].map(code => code.textContent),
      quoted: [...document.querySelectorAll('.card dd q')].map(q => q.textContent),
      heading: document.querySelector('.card h2').textContent,
      caption: document.querySelector('figure.di figcaption').textContent,
      scripts: document.scripts.length,
      injected: document.querySelectorAll('img[src="x"], svg, [onerror], [onload], [onmouseover], [onfocus], b').length,
      title: document.title,
    }));
    for (const entry of kHostile.toolTypes) assert.ok(seen.toolTypes.includes(entry), entry);
    assert.deepEqual(seen.quoted, [kHostile.defaultTool, kHostile.toolWindow]);
    assert.equal(seen.heading, `${kHostile.name}.info`);
    assert.equal(seen.caption, kHostile.name);
    assert.equal(seen.scripts, 1);
    assert.equal(seen.injected, 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
