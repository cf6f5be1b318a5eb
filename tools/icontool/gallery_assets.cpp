/*
 * Keeps a gallery page's stylesheet and script as constant text and hands them out as views. The
 * two work on the same markup through shared class names, ids and data attributes: the script sets
 * states such as the js class, data-active and show-selected, and the style turns them into what
 * is seen. A name changed in one text therefore has to change in the other and in the markup.
 * Without the script the js class is missing, and no view is hidden.
 */
#include "gallery_assets.h"

namespace {

// Some rules depend on each other. The title's zero width with a minimum of 100% lets it fill its
// window without a long title making the window wider. The canvas is positioned so that the
// absolute drawer icons count from its corner, and a caption is centred by moving it to the icon's
// middle and back by half its own width. content-visibility lets the browser skip cards out of
// view, with the intrinsic size as their place holder so that the scroll bar stays usable. The
// show-selected rule dims only icons marked no-sel.
constexpr std::string_view kStyle = R"CSS(
:root{color-scheme:light;--pen0:#aaa;--ink:#111;--rule:#ccc}
body{margin:0;font:14px/1.35 system-ui,sans-serif;color:var(--ink);background:#f4f4f0}
header{padding:10px 16px;background:#345;color:#fff}
header h1{margin:0;font-size:18px}
header p{margin:2px 0 0}
nav.views{display:flex;gap:6px;padding:8px 16px;flex-wrap:wrap;align-items:center;background:#dde}
nav.views button{font:inherit;padding:3px 10px}
nav.views button[aria-pressed=true]{font-weight:bold}
nav.views label{margin-left:12px}
section.view{padding:8px 16px}
.js section.view[data-active=false]{display:none}
.cards{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}
.card{background:#fff;border:1px solid var(--rule);border-radius:4px;padding:8px 10px;max-width:620px;
  content-visibility:auto;contain-intrinsic-size:auto 420px auto 360px}
.card[hidden]{display:none}
.card h2{margin:0;font-size:15px;word-break:break-all}
.card .path{margin:0 0 6px;color:#555;font-size:12px;word-break:break-all}
.card.failed .error{color:#a00;font-weight:bold}
.pics{display:flex;flex-wrap:wrap;gap:10px}
.pics figure{margin:0;display:flex;flex-direction:column;align-items:flex-start;gap:4px}
.pics figcaption{font-size:12px;color:#444}
.pics .absent{margin:0;max-width:120px;font-size:12px;color:#777}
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
.window{display:inline-block;vertical-align:top;margin:0 12px 12px 0;border:2px solid #557;background:#9ab}
.window .title{margin:0;height:20px;line-height:20px;padding:0 6px;font-size:13px;background:#fff;
  overflow:hidden;white-space:nowrap;text-overflow:ellipsis;box-sizing:border-box;
  width:0;min-width:100%}
.window>.inner{overflow:auto;position:relative;background:var(--pen0)}
.window .canvas{position:relative}
figure.di{position:absolute;margin:0}
figure.di img{display:block;background:none}
figure.di figcaption{position:absolute;left:50%;transform:translateX(-50%);white-space:nowrap;
  font-size:11px;background:#fff;padding:0 2px}
.show-selected figure.di.no-sel img{filter:brightness(.55)}
)CSS";

// The custom delimiter is needed because the text itself contains a closing parenthesis followed
// by a quote. sourceOf strips the trailing lowercase letters of an image id to find its card:
// "c7n" leads to "c7", so card ids must not end in such a letter. For a card not yet unpacked it
// searches the raw noscript text, which needs id directly before src, with one space between. The
// result is cached per id. data-shown keeps a body from being inserted twice, and an observed
// element is dropped once it comes near the view.
constexpr std::string_view kScript = R"JS(
'use strict';
(function () {
  const doc = document;
  doc.documentElement.classList.add('js');

  // Cards and drawer windows keep their bodies as the text of a noscript
  // element (inert while the script runs): the page's own markup, escaped
  // when it was written. A body is put in place when its card or window
  // comes near the view, so a page of thousands of icons shows its first
  // screenful while the rest is still arriving. Each image's data is in the
  // page once, in the 1x image of its card; 2x copies and drawer icons take
  // theirs from there.
  const sources = new Map();
  const sourceOf = id => {
    if (!sources.has(id)) {
      const shown = doc.getElementById(id);
      const holder = doc.getElementById(id.replace(/[a-z]+$/, ''))?.querySelector('noscript');
      const found = !shown && holder && new RegExp(`id="${id}" src="([^"]*)"`).exec(holder.textContent);
      sources.set(id, shown ? shown.getAttribute('src') : found ? found[1] : '');
    }
    return sources.get(id);
  };
  const unpack = box => {
    const holder = box.querySelector('noscript');
    if (!holder || box.dataset.shown) return false;
    box.dataset.shown = 'yes';
    holder.insertAdjacentHTML('afterend', holder.textContent);
    return true;
  };
  const showCard = card => {
    if (!unpack(card)) return;
    for (const img of card.querySelectorAll('img.px[id]')) {
      const copy = img.cloneNode();
      copy.removeAttribute('id');
      copy.className = 'px x2';
      copy.dataset.of = img.id;
      copy.width = img.width * 2;
      copy.height = img.height * 2;
      copy.alt = img.alt.replace(/1x$/, '2x');
      img.after(copy);
    }
  };
  let selected = false;
  const fill = img => {
    img.src = sourceOf(selected ? img.dataset.s : img.dataset.n);
    img.dataset.filled = 'yes';
  };
  const watcher = new IntersectionObserver(entries => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const target = entry.target;
      watcher.unobserve(target);
      if (target.classList.contains('card')) {
        showCard(target);
      } else if (target.classList.contains('window')) {
        if (unpack(target)) for (const img of target.querySelectorAll('figure.di img')) watcher.observe(img);
      } else {
        fill(target);
      }
    }
  }, {rootMargin: '600px'});

  // While the page arrives, each card or window is watched once the next
  // one begins, so that its body is complete; the last ones at the end.
  const watchable = node => node.nodeType === 1 && (node.classList.contains('card') || node.classList.contains('window'));
  const arriving = new MutationObserver(records => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!watchable(node)) continue;
        let before = node.previousElementSibling;
        if (before && watchable(before)) watcher.observe(before);
      }
    }
  });
  arriving.observe(doc.documentElement, {childList: true, subtree: true});

  doc.addEventListener('DOMContentLoaded', () => {
    arriving.disconnect();
    for (const box of doc.querySelectorAll('.card, .window')) if (!box.dataset.shown) watcher.observe(box);
    for (const hidden of doc.querySelectorAll('[data-needs-script]')) hidden.hidden = false;

    const grid = doc.getElementById('grid');
    const drawers = doc.getElementById('drawers');
    const cards = Array.from(grid.querySelectorAll('.card'));
    const views = [grid, drawers];
    const buttons = Array.from(doc.querySelectorAll('nav.views button[data-view]'));
    const show = name => {
      for (const view of views) view.dataset.active = String(view.id === name);
      for (const button of buttons) button.setAttribute('aria-pressed', String(button.dataset.view === name));
    };
    for (const button of buttons) button.addEventListener('click', () => show(button.dataset.view));
    show(location.hash === '#drawers' ? 'drawers' : 'grid');

    const container = grid.querySelector('.cards');
    const keys = {
      name: card => card.dataset.name.toLowerCase(),
      type: card => Number(card.dataset.type),
      size: card => Number(card.dataset.size),
      batch: card => Number(card.dataset.index),
    };
    const sorter = doc.getElementById('sort');
    sorter.addEventListener('change', () => {
      const key = keys[sorter.value] || keys.batch;
      const index = card => Number(card.dataset.index);
      const sorted = cards.map(card => [key(card), card]).sort((a, b) =>
        a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : index(a[1]) - index(b[1]));
      const fragment = doc.createDocumentFragment();
      for (const [, card] of sorted) fragment.appendChild(card);
      container.appendChild(fragment);
    });

    let search = null;
    const filter = doc.getElementById('filter');
    const count = doc.getElementById('shown');
    filter.addEventListener('input', () => {
      search = search || new Map(cards.map(card => [card, (card.dataset.search || '').toLowerCase()]));
      const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
      let shown = 0;
      for (const card of cards) {
        const text = search.get(card);
        const match = words.every(word => text.includes(word));
        card.hidden = !match;
        if (match) shown += 1;
      }
      count.textContent = String(shown);
    });

    const toggle = doc.getElementById('selected');
    toggle.addEventListener('change', () => {
      selected = toggle.checked;
      drawers.classList.toggle('show-selected', selected);
      for (const img of drawers.querySelectorAll('figure.di img[data-filled]')) fill(img);
    });
  });
})();
)JS";

}  // namespace

// The view points at a constant that lives as long as the program, so a caller may keep it without
// copying the text.
std::string_view GalleryStyle() { return kStyle; }
// The script has to run while the page is still loading: its setup waits for DOMContentLoaded, and
// cards are watched as they arrive. That setup uses the elements grid, drawers, sort, filter,
// shown and selected without testing for them, so the page must contain them all. Sorting breaks
// ties by data-index, which keeps equal names or sizes in batch order. The filter wants every
// typed word somewhere in data-search; an empty field has no words and so shows all cards. The
// selected switch refills only the drawer images already filled; later ones read the switch when
// they come near.
std::string_view GalleryScript() { return kScript; }
