#include "gallery/gallery_assets.h"

#include <string>

#include "format/icon_file.h"
#include "format/image_header.h"
#include "format/png_chunks.h"

namespace {

constexpr std::string_view kStyle = R"CSS(
:root{color-scheme:light;--pen0:#aaa;--ink:#111;--rule:#ccc}
[hidden]{display:none !important}
body{margin:0;font:14px/1.35 system-ui,sans-serif;color:var(--ink);background:#f4f4f0}
header{padding:10px 16px;background:#345;color:#fff}
header h1{margin:0;font-size:18px}
header p{margin:2px 0 0}
nav.views{display:flex;gap:6px;padding:8px 16px;flex-wrap:wrap;align-items:center;background:#dde}
nav.views button{font:inherit;padding:3px 10px}
nav.views button[aria-pressed=true]{font-weight:bold}
nav.views label{margin-left:12px}
section.view{padding:8px 16px}
section.view>h2{margin:4px 0 8px;font-size:16px}
.js section.view[data-active=false]{display:none}
.thumbs{display:flex;flex-wrap:wrap;align-items:flex-end;gap:6px 4px;margin:0;padding:0;list-style:none}
.thumb a{display:flex;flex-direction:column;align-items:center;gap:2px;min-width:64px;padding:3px;
  border-radius:3px;color:inherit;text-decoration:none;outline:none}
.thumb a:hover,.thumb a:focus{background:#dde}
.thumb a:focus-visible{box-shadow:0 0 0 2px #36c}
.thumb{content-visibility:auto;contain-intrinsic-size:auto 72px auto 72px}
.thumb img{display:block;background:none}
.thumb .label{width:0;min-width:100%;font-size:11px;text-align:center;
  white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.thumb .none{display:block;min-height:32px;font-size:11px;color:#a00}
.cards{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}
.card{background:#fff;border:1px solid var(--rule);border-radius:4px;padding:8px 10px;max-width:620px;
  content-visibility:auto;contain-intrinsic-size:auto 420px auto 360px}
.card h2{margin:0;font-size:15px;word-break:break-all}
.card .path{margin:0 0 6px;color:#555;font-size:12px;word-break:break-all}
.card.failed .error{color:#a00;font-weight:bold}
.pics{display:flex;flex-wrap:wrap;gap:10px}
.pics figure{margin:0;display:flex;flex-direction:column;align-items:flex-start;gap:4px}
.pics figcaption{font-size:12px;color:#444}
.pics .absent{margin:0;max-width:120px;font-size:12px;color:#777}
html:not(.js) figure[data-planes]::before{content:"drawn by the script";font-size:12px;color:#777}
img.px{image-rendering:pixelated;
  background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/8px 8px}
.pics figure img{margin-right:6px}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:1px 10px;margin:8px 0 0;font-size:13px}
dl.facts dt{color:#555}
dl.facts dd{margin:0;word-break:break-word}
dl.facts ul{margin:0;padding-left:16px}
.badges{display:flex;gap:4px;flex-wrap:wrap;margin:2px 0 6px;padding:0;list-style:none}
.badge{font-size:11px;padding:1px 6px;border-radius:8px;background:#def}
.badge.error{background:#fcc}.badge.warning{background:#fec}
#panel{position:fixed;top:0;right:0;bottom:0;z-index:2;box-sizing:border-box;width:min(660px,92vw);
  overflow:auto;padding:8px;background:#e8e8e4;border-left:2px solid #557;box-shadow:-4px 0 12px #0004}
#panel .card{max-width:none;content-visibility:visible}
#panel #close{font:inherit;margin:0 0 6px}
.window{display:inline-block;vertical-align:top;max-width:100%;box-sizing:border-box;margin:0 12px 12px 0;
  border:2px solid #557;background:#9ab}
.window .title{margin:0;height:20px;line-height:20px;padding:0 6px;font-size:13px;font-weight:normal;
  background:#fff;overflow:hidden;white-space:nowrap;text-overflow:ellipsis;box-sizing:border-box;
  width:0;min-width:100%}
.window>.inner{overflow:auto;position:relative;max-width:100%;background:var(--pen0)}
.window .canvas{position:relative}
figure.di{position:absolute;margin:0}
figure.di img{display:block;background:none}
figure.di figcaption{position:absolute;transform:translateX(-50%);box-sizing:border-box;height:16px;
  line-height:16px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;font-size:11px;
  background:#fff;padding:0 2px}
.show-selected figure.di.no-sel img{filter:brightness(.55)}
)CSS";

constexpr std::string_view kScript = R"JS(
'use strict';
(function () {
  const doc = document;
  doc.documentElement.classList.add('js');

  // Cards keep their bodies as the text of a noscript element (inert while
  // the script runs): the page's own markup, escaped when it was written. A
  // body is put in place when its card comes near the view or is opened.
  // Overview entries keep their images the same way. Each normal image's
  // data is in the page once, in its overview entry;
  // a selected image in its card's body; the planar images in the store at
  // the end of the page, as compressed pens the script makes PNGs of.
  const sources = new Map();
  const sourceOf = id => {
    if (!sources.has(id)) {
      const shown = doc.getElementById(id);
      const card = id.replace(/[a-z]+$/, '');
      const holder = doc.getElementById(id.endsWith('n') ? card.replace(/^c/, 'k') : card)?.querySelector('noscript');
      const found = !shown && holder && new RegExp(`id="${id}" src="([^"]*)"`).exec(holder.textContent);
      sources.set(id, shown ? shown.getAttribute('src') : found ? found[1] : '');
    }
    return sources.get(id);
  };

  // A planar image: the pens' compressed rows framed as a 2-bit palette PNG
  // of the four grey levels, pen 0 transparent.
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, data) => {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ out[i]) & 0xff] ^ (crc >>> 8);
    view.setUint32(8 + data.length, (crc ^ 0xffffffff) >>> 0);
    return out;
  };
  const planarSource = id => {
    if (!sources.has(id)) {
      const [width, height, data] = (doc.getElementById(id)?.value || '').split(' ');
      const header = new Uint8Array(13);
      const view = new DataView(header.buffer);
      view.setUint32(0, Number(width));
      view.setUint32(4, Number(height));
      header.set([2, @PALETTE_COLOUR@, 0, 0, 0], 8);
      const pixels = Uint8Array.from(atob(data || ''), c => c.charCodeAt(0));
      const parts = [Uint8Array.of(@PNG_SIGNATURE@), chunk('@IHDR@', header),
        chunk('@PLTE@', Uint8Array.of(0xaa, 0xaa, 0xaa, 0, 0, 0, 0xff, 0xff, 0xff, 0x55, 0x55, 0x55)),
        chunk('@tRNS@', Uint8Array.of(0)), chunk('@IDAT@', pixels), chunk('@IEND@', new Uint8Array(0))];
      let text = '';
      for (const part of parts) for (const byte of part) text += String.fromCharCode(byte);
      sources.set(id, 'data:image/png;base64,' + btoa(text));
    }
    return sources.get(id);
  };

  const picture = (figure, id, src, width, height) => {
    const img = doc.createElement('img');
    img.className = 'px';
    if (id) img.id = id;
    img.src = src;
    img.width = width;
    img.height = height;
    img.alt = `${figure.querySelector('figcaption').textContent} image, 1x`;
    figure.querySelector('.absent')?.remove();
    figure.prepend(img);
    return img;
  };
  const showThumb = thumb => {
    const holder = thumb?.querySelector('noscript');
    if (!holder || thumb.dataset.shown) return;
    thumb.dataset.shown = 'yes';
    holder.insertAdjacentHTML('afterend', holder.textContent);
    thumb.querySelector('img').decoding = 'async';
  };
  const thumbOf = id => doc.getElementById(id.replace(/^c(\d+).*$/, 'k$1'));
  const showCard = card => {
    const holder = card.querySelector('noscript');
    if (!holder || card.dataset.shown) return;
    card.dataset.shown = 'yes';
    holder.insertAdjacentHTML('afterend', holder.textContent);
    for (const figure of card.querySelectorAll('figure[data-img]')) {
      showThumb(thumbOf(figure.dataset.img));
      const of = doc.getElementById(figure.dataset.img);
      picture(figure, '', sourceOf(figure.dataset.img), of.width, of.height).dataset.of = figure.dataset.img;
    }
    const kinds = ['pn', 'ps'];
    for (const figure of card.querySelectorAll('figure[data-planes]')) {
      const [width, height] = doc.getElementById(figure.dataset.planes).value.split(' ').map(Number);
      picture(figure, card.id + kinds.shift(), planarSource(figure.dataset.planes), width, height);
    }
    for (const img of card.querySelectorAll('img.px')) {
      img.decoding = 'async';
      const copy = img.cloneNode();
      copy.removeAttribute('id');
      copy.className = 'px x2';
      copy.dataset.of = img.dataset.of || img.id;
      copy.width = img.width * 2;
      copy.height = img.height * 2;
      copy.alt = img.alt.replace(/1x$/, '2x');
      img.after(copy);
    }
  };
  const watcher = new IntersectionObserver(entries => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      watcher.unobserve(entry.target);
      if (entry.target.classList.contains('card')) showCard(entry.target);
      else showThumb(entry.target);
    }
  }, {rootMargin: '600px'});

  // While the page arrives, each card or overview entry is watched once the
  // next one begins, so that its body is complete; the last ones at the end.
  const watchable = node => node.nodeType === 1 && (node.classList.contains('card') ||
    node.classList.contains('thumb'));
  // Only the entries of the view shown are watched; the others once their
  // view is chosen.
  const inView = node => node.parentNode.closest('section.view').dataset.active === 'true';
  const watchView = view => {
    for (const box of view.querySelectorAll('.card, .thumb')) if (!box.dataset.shown) watcher.observe(box);
  };
  const arriving = new MutationObserver(records => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!watchable(node)) continue;
        const before = node.previousElementSibling;
        if (before && watchable(before) && inView(before)) watcher.observe(before);
      }
    }
  });
  arriving.observe(doc.documentElement, {childList: true, subtree: true});

  // The drawer windows, drawn when the view is first shown: the icons with
  // a position at it, the others in rows below them as wide as the window
  // (a window without a record as wide as the screen), each name cut to its
  // icon's cell and to the room its neighbours leave.
  const kMargin = 8, kGap = 12, kMinCell = 72, kLabel = 16, kBorder = 2, kTitle = 20;
  let selected = false;
  const fill = img => { img.src = sourceOf(selected ? img.dataset.s : img.dataset.n); };
  const drawWindow = (box, room) => {
    box.dataset.shown = 'yes';
    const recorded = box.dataset.width !== undefined;
    const innerWidth = recorded ? Math.max(Number(box.dataset.width) - 2 * kBorder, 1) : 0;
    const rowWidth = recorded ? innerWidth : Math.max(room - 2 * kBorder, kMinCell + 2 * kMargin);
    const items = [];
    const add = (index, left, top) => {
      showThumb(doc.getElementById(`k${index}`));
      const img = doc.getElementById(`c${index}n`);
      const card = doc.getElementById(`c${index}`);
      if (!img || !card) return null;
      const item = {index, left, top, width: img.width, height: img.height, card};
      items.push(item);
      return item;
    };
    let right = 0, bottom = 0;
    for (const place of (box.dataset.places || '').split(',').filter(Boolean)) {
      const [index, left, top] = place.split(' ').map(Number);
      const item = add(index, left, top);
      if (item) bottom = Math.max(bottom, top + item.height + kLabel);
    }
    let x = kMargin, y = items.length ? bottom + kGap : kMargin, rowHeight = 0;
    for (const index of (box.dataset.unplaced || '').split(',').filter(Boolean).map(Number)) {
      showThumb(doc.getElementById(`k${index}`));
      const img = doc.getElementById(`c${index}n`);
      if (!img) continue;
      const cell = Math.max(img.width, kMinCell);
      if (x > kMargin && x + cell > rowWidth) {
        x = kMargin;
        y += rowHeight + kGap;
        rowHeight = 0;
      }
      // Centred in its cell, as a clean-up lines icons up.
      add(index, x + Math.floor((cell - img.width) / 2), y);
      rowHeight = Math.max(rowHeight, img.height + kLabel);
      x += cell + kGap;
    }
    for (const item of items) {
      item.centre = item.left + item.width / 2;
      item.room = Math.max(item.width, kMinCell);
      right = Math.max(right, item.left + item.width, item.centre + item.room / 2);
      bottom = Math.max(bottom, item.top + item.height + kLabel);
    }
    // Two names side by side are each at most as wide as their centres are
    // apart, so their boxes cannot overlap; a sweep in order of centres.
    const byCentre = items.slice().sort((a, b) => a.centre - b.centre);
    const widest = byCentre.reduce((most, item) => Math.max(most, item.room), 0);
    for (let i = 0; i < byCentre.length; ++i) {
      const a = byCentre[i];
      for (let j = i + 1; j < byCentre.length; ++j) {
        const b = byCentre[j];
        const apart = b.centre - a.centre;
        if (apart >= widest) break;
        const aTop = a.top + a.height, bTop = b.top + b.height;
        if (aTop >= bTop + kLabel || bTop >= aTop + kLabel) continue;
        a.room = Math.min(a.room, apart);
        b.room = Math.min(b.room, apart);
      }
    }
    const canvas = box.querySelector('.canvas');
    const fragment = doc.createDocumentFragment();
    for (const item of items) {
      const figure = doc.createElement('figure');
      const hasSelected = doc.getElementById(item.card.id + 's') !== null ||
        /id="c\d+s"/.test(item.card.querySelector('noscript')?.textContent || '');
      figure.className = hasSelected ? 'di' : 'di no-sel';
      figure.dataset.card = item.card.id;
      figure.style.left = `${item.left}px`;
      figure.style.top = `${item.top}px`;
      const img = doc.createElement('img');
      img.className = 'px';
      img.dataset.n = `${item.card.id}n`;
      img.dataset.s = hasSelected ? `${item.card.id}s` : `${item.card.id}n`;
      img.width = item.width;
      img.height = item.height;
      img.alt = '';
      img.decoding = 'async';
      fill(img);
      const caption = doc.createElement('figcaption');
      const name = item.card.dataset.name;
      caption.textContent = /\.info$/i.test(name) && name.length > 5 ? name.slice(0, -5) : name;
      caption.title = name;
      caption.style.top = `${item.height}px`;
      caption.style.left = `${item.width / 2}px`;
      caption.style.maxWidth = `${Math.floor(item.room)}px`;
      figure.append(img, caption);
      fragment.append(figure);
    }
    canvas.append(fragment);
    const contentWidth = right + kMargin, contentHeight = bottom + kMargin;
    const inner = box.querySelector('.inner');
    const width = recorded ? innerWidth : Math.min(Math.max(contentWidth, 160), rowWidth);
    const height = recorded ? Math.max(Number(box.dataset.height) - kTitle - 2 * kBorder, 1)
      : Math.max(contentHeight, 48);
    inner.style.width = `${width}px`;
    inner.style.height = `${height}px`;
    canvas.style.width = `${Math.max(contentWidth, width)}px`;
    canvas.style.height = `${Math.max(contentHeight, height)}px`;
  };
  let drawn = false;
  const drawDrawers = drawers => {
    if (drawn) return;
    drawn = true;
    const room = drawers.clientWidth - 32;
    for (const box of drawers.querySelectorAll('.window')) drawWindow(box, room);
  };

  doc.addEventListener('DOMContentLoaded', () => {
    arriving.disconnect();
    for (const hidden of doc.querySelectorAll('[data-needs-script]')) hidden.hidden = false;

    const overview = doc.getElementById('overview');
    const grid = doc.getElementById('grid');
    const drawers = doc.getElementById('drawers');
    const list = overview.querySelector('.thumbs');
    const thumbs = Array.from(list.querySelectorAll('.thumb'));
    const cards = Array.from(grid.querySelectorAll('.card'));
    const views = [overview, grid, drawers];
    const buttons = Array.from(doc.querySelectorAll('nav.views button[data-view]'));
    const show = name => {
      for (const view of views) view.dataset.active = String(view.id === name);
      for (const button of buttons) button.setAttribute('aria-pressed', String(button.dataset.view === name));
      if (name === 'drawers') drawDrawers(drawers);
      else watchView(views.find(view => view.id === name));
    };
    for (const button of buttons) button.addEventListener('click', () => show(button.dataset.view));
    const first = location.hash.slice(1);
    show(views.some(view => view.id === first) ? first : doc.body.dataset.view);

    // A card opened from the overview shows in the panel beside it, and
    // goes back to its place among the cards when the panel closes.
    const panel = doc.getElementById('panel');
    let open = null;
    const closeCard = () => {
      if (!open) return;
      const {card, mark, thumb} = open;
      mark.replaceWith(card);
      open = null;
      panel.hidden = true;
      thumb.querySelector('a').focus({preventScroll: true});
    };
    const openCard = thumb => {
      closeCard();
      const card = doc.getElementById(thumb.id.replace(/^k/, 'c'));
      showCard(card);
      const mark = doc.createComment('card');
      card.replaceWith(mark);
      panel.append(card);
      open = {card, mark, thumb};
      panel.hidden = false;
      panel.scrollTop = 0;
      doc.getElementById('close').focus({preventScroll: true});
    };
    doc.getElementById('close').addEventListener('click', closeCard);
    list.addEventListener('click', event => {
      const thumb = event.target.closest('.thumb');
      if (!thumb) return;
      event.preventDefault();
      openCard(thumb);
    });
    doc.addEventListener('keydown', event => {
      if (event.key === 'Escape' && open) {
        event.preventDefault();
        closeCard();
        return;
      }
      const thumb = event.target.closest?.('.thumb');
      if (!thumb) return;
      const shown = thumbs.filter(t => !t.hidden).sort((a, b) =>
        a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);
      const at = shown.indexOf(thumb);
      let next = -1;
      if (event.key === 'ArrowRight') next = at + 1;
      else if (event.key === 'ArrowLeft') next = at - 1;
      else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        // The entry in the next or previous row nearest below or above.
        const box = thumb.getBoundingClientRect();
        const centre = box.left + box.width / 2;
        const down = event.key === 'ArrowDown';
        let best = -1, bestDistance = Infinity, row = null;
        for (let i = down ? at + 1 : at - 1; i >= 0 && i < shown.length; i += down ? 1 : -1) {
          const other = shown[i].getBoundingClientRect();
          if (down ? other.top < box.bottom : other.bottom > box.top) continue;
          // Only the nearest row counts.
          row ??= down ? other.top : other.bottom;
          if (down ? other.top >= row + box.height : other.bottom <= row - box.height) break;
          const distance = Math.abs(other.left + other.width / 2 - centre);
          if (distance < bestDistance) { best = i; bestDistance = distance; }
        }
        next = best;
      } else {
        return;
      }
      event.preventDefault();
      if (next >= 0 && next < shown.length) shown[next].querySelector('a').focus();
    });

    // Sorting orders the overview and the cards alike.
    const facts = new Map(thumbs.map((thumb, index) => [thumb, {
      index, name: (thumb.querySelector('a').title || '').toLowerCase(),
      type: Number(thumb.dataset.type), size: Number(thumb.dataset.size),
    }]));
    const sorter = doc.getElementById('sort');
    const order = doc.getElementById('order');
    const sort = () => {
      const key = ['name', 'type', 'size'].includes(sorter.value) ? sorter.value : 'index';
      const down = order.getAttribute('aria-pressed') === 'true' ? -1 : 1;
      const sorted = thumbs.slice().sort((a, b) => {
        const x = facts.get(a), y = facts.get(b);
        const by = x[key] < y[key] ? -1 : x[key] > y[key] ? 1 : x.index - y.index;
        return down * by;
      });
      const entries = doc.createDocumentFragment();
      const boxes = doc.createDocumentFragment();
      for (const thumb of sorted) {
        entries.appendChild(thumb);
        const card = cards[facts.get(thumb).index];
        if (card.parentNode !== panel) boxes.appendChild(card);
      }
      list.appendChild(entries);
      grid.querySelector('.cards').appendChild(boxes);
    };
    sorter.addEventListener('change', sort);
    order.addEventListener('click', () => {
      const down = order.getAttribute('aria-pressed') !== 'true';
      order.setAttribute('aria-pressed', String(down));
      order.textContent = down ? 'descending' : 'ascending';
      sort();
    });

    // The filter keeps the entries and cards that hold every word typed;
    // the header counts what is shown.
    let search = null;
    const filter = doc.getElementById('filter');
    const shownCount = doc.getElementById('shown');
    const failedCount = doc.getElementById('failed');
    filter.addEventListener('input', () => {
      search = search || new Map(thumbs.map(thumb =>
        [thumb, `${thumb.querySelector('a').title} ${thumb.dataset.search || ''}`.toLowerCase()]));
      const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
      let shown = 0, failed = 0;
      thumbs.forEach((thumb, index) => {
        const text = search.get(thumb);
        const match = words.every(word => text.includes(word));
        thumb.hidden = !match;
        cards[index].hidden = !match;
        if (match) {
          shown += 1;
          if (thumb.classList.contains('failed')) failed += 1;
        }
      });
      shownCount.parentNode.hidden = words.length === 0;
      shownCount.textContent = String(shown);
      if (failedCount) failedCount.textContent = String(failed);
    });

    const toggle = doc.getElementById('selected');
    toggle.addEventListener('change', () => {
      selected = toggle.checked;
      drawers.classList.toggle('show-selected', selected);
      for (const img of drawers.querySelectorAll('figure.di img')) fill(img);
    });
  });
})();
)JS";

/// The script with the PNG facts its planar pictures are made of (the
/// signature, the chunk types, the palette colour type) filled in from the
/// format library.
std::string FilledScript() {
    std::string signature;
    for (uint8_t byte : kPngSignature) signature += (signature.empty() ? "" : ", ") + std::to_string(byte);
    const std::pair<std::string_view, std::string> facts[] = {
        {"@PNG_SIGNATURE@", signature}, {"@PALETTE_COLOUR@", std::to_string(kColourPalette)},
        {"@IHDR@", kHeaderChunk},       {"@PLTE@", kPaletteChunk},
        {"@tRNS@", kTransparencyChunk}, {"@IDAT@", kImageDataChunk},
        {"@IEND@", kEndChunk},
    };
    std::string script(kScript);
    for (const auto& [placeholder, value] : facts) {
        for (size_t at = script.find(placeholder); at != std::string::npos;
             at = script.find(placeholder, at)) {
            script.replace(at, placeholder.size(), value);
            at += value.size();
        }
    }
    return script;
}

}  // namespace

std::string_view GalleryStyle() { return kStyle; }
std::string_view GalleryScript() {
    static const std::string script = FilledScript();
    return script;
}
