// The gallery page in a real headless browser: its images decode at their
// sizes and are the pictures `export` writes, the drawer view puts icons at
// their positions, filtering, sorting and the normal/selected toggle work,
// a hostile icon shows as text and runs nothing, and no page logs an error
// (content security policy violations included).
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync, rmSync, statSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {pathToFileURL} from 'node:url';

import {findBrowser, launchBrowser, watchedPage} from './browser.mjs';
import {exampleIcons, kDrawerBox, kDrawerIcons, kDrawerScroll, kHostile, kOverviewCount, makeCrowdedDrawer,
  makeDrawer, makeHeavyIcons, makeHostile, makeOverviewBatch, tool} from './fixtures.mjs';

const icontool = process.env.GALLERY_ICONTOOL;
const examples = process.env.GALLERY_EXAMPLES;
const work = process.env.GALLERY_WORK;
const screenshot = process.env.GALLERY_SCREENSHOT || join(work, 'gallery.png');

let session;
const pages = {};
const heavy = {};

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
async function open(url, {script = true, viewport = null} = {}) {
  const problems = [];
  const page = await watchedPage(session.browser, problems);
  await page.setJavaScriptEnabled(script);
  if (viewport) await page.setViewport(viewport);
  await page.goto(url, {waitUntil: 'load'});
  if (script) {
    // Cards get their images, and drawer icons their pictures, as they come near the view.
    await page.evaluate(async () => {
      const frame = () => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      for (const selector of ['.thumb, .card, .window', 'figure.di']) {
        for (const item of document.querySelectorAll(selector)) {
          item.scrollIntoView();
          await frame();
        }
      }
      window.scrollTo(0, 0);
    });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.window')].every(w => w.closest('[data-active=false]') || w.dataset.shown)
      && [...document.querySelectorAll('#overview .thumb:not(.failed)')]
        .every(thumb => thumb.closest('[data-active=false]') || thumb.querySelector('img'))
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
  pages.overview = gallery('overview', [makeOverviewBatch(icontool, work)]);
  pages.crowded = gallery('crowded', [makeCrowdedDrawer(icontool, examples, work) + '/']);
  heavy.files = makeHeavyIcons(icontool, work);
  pages.heavy = gallery('heavy', heavy.files);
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

describe('the overview of a large batch', () => {
  const screen = {width: 1400, height: 1000};
  const labels = page => page.$$eval('#overview .thumb', thumbs => thumbs.filter(t => !t.hidden)
    .map(t => t.querySelector('.label').textContent));
  const cardOrder = page => page.$$eval('#grid .card', cards => cards.map(c => c.dataset.name.replace(/\.info$/, '')));

  it('comes first: many icons to a screen, each as wide as its image, names cut to their cells', async () => {
    assert.equal(pages.overview.status, 0);
    const {page, problems} = await open(pages.overview.url, {viewport: screen});
    const seen = await page.evaluate(() => {
      const boxes = [...document.querySelectorAll('#overview .thumb')].map(thumb => ({
        box: thumb.getBoundingClientRect(), label: thumb.querySelector('.label'),
        image: thumb.querySelector('img').getBoundingClientRect(),
      }));
      const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 &&
        a.bottom <= b.bottom + 0.5;
      let overlaps = 0;
      for (let i = 0; i < boxes.length; ++i) {
        for (let j = i + 1; j < boxes.length; ++j) {
          const a = boxes[i].box, b = boxes[j].box;
          if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) overlaps += 1;
        }
      }
      return {
        active: document.querySelector('section.view[data-active=true]').id,
        onScreen: boxes.filter(b => b.box.top >= 0 && b.box.bottom <= innerHeight).length,
        overlaps,
        labelsInside: boxes.every(b => inside(b.label.getBoundingClientRect(), b.box)),
        labelsCut: boxes.filter(b => b.label.scrollWidth > b.label.clientWidth).length,
        tiny: [boxes[7].image.width, boxes[7].box.width, boxes[7].box.height],
        widths: boxes.map(b => b.image.width),
      };
    });
    assert.equal(seen.active, 'overview');
    assert.ok(seen.onScreen >= 80, `${seen.onScreen} on the screen`);
    assert.equal(seen.overlaps, 0);
    assert.ok(seen.labelsInside);
    assert.equal(seen.labelsCut, kOverviewCount);
    // The 8-pixel icon is drawn at 8 pixels, in an entry no bigger than the others.
    assert.equal(seen.tiny[0], 8);
    assert.ok(seen.tiny[1] <= 72 && seen.tiny[2] <= 48 + 24, JSON.stringify(seen.tiny));
    assert.equal(seen.widths.filter(width => width === 48).length, kOverviewCount - 1);
    assert.deepEqual(problems, []);
    await page.click('#k3 a');
    await page.screenshot({path: screenshot.replace(/\.png$/, '-overview.png'), type: 'png'});
    await page.close();
  });

  it('opens a card beside it by mouse and by keyboard, and closes it, keeping the place', async () => {
    const {page, problems} = await open(pages.overview.url, {viewport: screen});
    await page.evaluate(() => window.scrollTo(0, 400));
    const state = () => page.evaluate(() => ({
      panel: !document.getElementById('panel').hidden,
      card: document.querySelector('#panel .card')?.id ?? null,
      facts: document.querySelectorAll('#panel .card dl.facts').length,
      focus: document.activeElement.closest('.thumb')?.id ?? document.activeElement.id,
      scroll: window.scrollY,
      inGrid: document.querySelectorAll('#grid .card').length,
    }));
    const target = await page.$eval('#k30', thumb => { thumb.scrollIntoView({block: 'center'}); return thumb.id; });
    const scrolled = (await state()).scroll;
    await page.click(`#${target} a`);
    let now = await state();
    assert.deepEqual([now.panel, now.card, now.facts, now.scroll], [true, 'c30', 1, scrolled]);
    assert.equal(now.inGrid, kOverviewCount - 1);
    await page.click('#close');
    now = await state();
    assert.deepEqual([now.panel, now.focus, now.scroll, now.inGrid], [false, 'k30', scrolled, kOverviewCount]);

    // Arrows move along the row and to the row below; Enter opens, Escape closes.
    await page.focus('#k30 a');
    await page.keyboard.press('ArrowRight');
    assert.equal((await state()).focus, 'k31');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal((await state()).focus, 'k29');
    await page.keyboard.press('ArrowDown');
    const below = (await state()).focus;
    const [from, to] = await page.evaluate(id => [document.getElementById('k29'), document.getElementById(id)]
      .map(thumb => thumb.getBoundingClientRect()).map(box => [box.left, box.top]), below);
    assert.ok(to[1] > from[1] && Math.abs(to[0] - from[0]) < 72, `${below}: ${from} to ${to}`);
    await page.keyboard.press('ArrowUp');
    assert.equal((await state()).focus, 'k29');
    await page.keyboard.press('Enter');
    now = await state();
    assert.deepEqual([now.panel, now.card], [true, 'c29']);
    await page.keyboard.press('Escape');
    now = await state();
    assert.deepEqual([now.panel, now.focus], [false, 'k29']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('sorts by name, type, size and batch order, both ways, the cards alike', async () => {
    const {page, problems} = await open(pages.overview.url, {viewport: screen});
    const names = Array.from({length: kOverviewCount}, (_, i) => `${String(i).padStart(3, '0')} a rather long name for an icon`);
    const projects = names.filter((_, i) => i % 3 === 0);
    const tools = names.filter((_, i) => i % 3 !== 0);
    const tiny = names[7];
    const cases = [
      // sort, descending, expected order
      ['name', false, names],
      ['name', true, names.slice().reverse()],
      ['type', false, [...tools, ...projects]],
      ['type', true, [...projects.slice().reverse(), ...tools.slice().reverse()]],
      ['size', false, [tiny, ...names.filter(n => n !== tiny)]],
      ['size', true, [...names.filter(n => n !== tiny).reverse(), tiny]],
      ['batch', true, names.slice().reverse()],
      ['batch', false, names],
    ];
    for (const [key, descending, expected] of cases) {
      await page.select('#sort', key);
      if ((await page.$eval('#order', b => b.getAttribute('aria-pressed') === 'true')) !== descending) {
        await page.click('#order');
      }
      assert.deepEqual(await labels(page), expected, `${key} ${descending ? 'descending' : 'ascending'}`);
      assert.deepEqual(await cardOrder(page), expected, `cards by ${key}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps the counts in the header true under a filter', async () => {
    const {page, problems} = await open(pages.overview.url, {viewport: screen});
    const header = () => page.$eval('#counts', p => p.innerText);
    assert.equal(await header(), `${kOverviewCount} icons`);
    await page.type('#filter', 'project');
    assert.equal((await labels(page)).length, kOverviewCount / 3);
    assert.equal(await header(), `${kOverviewCount / 3} of ${kOverviewCount} icons`);
    assert.equal(await page.$$eval('#grid .card', cards => cards.filter(c => !c.hidden).length), kOverviewCount / 3);
    await page.$eval('#filter', input => { input.value = ''; input.dispatchEvent(new Event('input')); });
    assert.equal(await header(), `${kOverviewCount} icons`);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a crowded drawer', () => {
  it('cuts names so that no two overlap, and keeps its window and title on the screen', async () => {
    assert.equal(pages.crowded.status, 0);
    const {page, problems} = await open(pages.crowded.url + '#drawers', {viewport: {width: 1000, height: 700}});
    const seen = await page.evaluate(() => {
      const captions = [...document.querySelectorAll('#drawers figure.di figcaption')]
        .map(caption => ({box: caption.getBoundingClientRect(), name: caption.title, text: caption.textContent}));
      let overlaps = 0;
      for (let i = 0; i < captions.length; ++i) {
        for (let j = i + 1; j < captions.length; ++j) {
          const a = captions[i].box, b = captions[j].box;
          if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
            overlaps += 1;
          }
        }
      }
      const box = document.querySelector('#drawers .window');
      const title = box.querySelector('.title');
      return {
        count: captions.length, overlaps,
        wholeNames: captions.every(c => c.name === `${c.text}.info`),
        window: box.getBoundingClientRect().right, screen: document.documentElement.clientWidth,
        titleCut: title.scrollWidth > title.clientWidth,
        titleStarts: title.firstElementChild.textContent, titleHover: title.title,
      };
    });
    assert.equal(seen.count, 12);
    assert.equal(seen.overlaps, 0);
    assert.ok(seen.wholeNames);
    assert.ok(seen.window <= seen.screen, `${seen.window} > ${seen.screen}`);
    assert.ok(seen.titleCut);
    assert.equal(seen.titleStarts, 'A drawer whose name is far too long to fit in its title bar at all');
    assert.ok(seen.titleHover.endsWith('/A drawer whose name is far too long to fit in its title bar at all'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('fits a drawer without a window record to the screen', async () => {
    const {page, problems} = await open(pages.overview.url + '#drawers', {viewport: {width: 900, height: 700}});
    const [right, screenWidth, rows] = await page.evaluate(() => {
      const box = document.querySelector('#drawers .window');
      const tops = new Set([...box.querySelectorAll('figure.di')].map(f => f.getBoundingClientRect().top));
      return [box.getBoundingClientRect().right, document.documentElement.clientWidth, tops.size];
    });
    assert.ok(right <= screenWidth, `${right} > ${screenWidth}`);
    assert.ok(rows > 1);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the page weight', () => {
  it('is at most 1.5 times the icons\' own PNG bytes, each image in it once', async () => {
    assert.equal(pages.heavy.status, 0);
    const file = new URL(pages.heavy.url).pathname;
    const own = heavy.files.reduce((sum, name) => sum + statSync(name).size, 0);
    const ratio = statSync(file).size / own;
    assert.ok(ratio <= 1.5, `page ${statSync(file).size} bytes, icons ${own} bytes: ${ratio.toFixed(3)}`);
    // Four normal images and one selected one.
    assert.equal(readFileSync(file, 'latin1').split('src="data:image/png;base64,').length - 1, 5);
    const {page, problems} = await open(pages.heavy.url);
    assert.equal((await decodedImages(page)).length, 2 * (4 * 3 + 1));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
