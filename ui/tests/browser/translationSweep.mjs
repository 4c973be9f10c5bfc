// The translation sweep of the browser tests: what a screen still shows in English.

/**
 * Visible texts, labels and options that still read as English (runs in the page), leaving out the
 * user's own texts. Kept words are names and units that stay as they are in every language.
 */
export function untranslatedTexts({ kept, userTexts }) {
  const found = [];
  const keptRe = new RegExp(`\\b(${kept.join('|')})\\b`, 'g');
  const english = (text) => /[A-Za-z]{2,}/.test(userTexts.reduce((rest, u) => rest.split(u).join(' '), text).replace(keptRe, ''));
  const skip = (el) => !!el.closest('[data-no-translate], script, style, [hidden]');
  const visible = (el) => {
    const s = getComputedStyle(el);
    return s.display !== 'none' && s.visibility !== 'hidden' && el.getClientRects().length > 0;
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    const text = n.textContent.trim();
    if (text && el && !skip(el) && visible(el) && english(text)) found.push(text);
  }
  for (const el of document.body.querySelectorAll('[title], [aria-label], [placeholder]')) {
    if (skip(el) || !visible(el)) continue;
    for (const name of ['aria-label', 'placeholder', 'title']) {
      if (name === 'title' && el.hasAttribute('data-raw-title')) continue;
      const v = el.getAttribute(name);
      if (v && english(v)) found.push(`${name}=${v}`);
    }
  }
  for (const opt of document.body.querySelectorAll('select:not([data-no-translate]) option')) {
    if (!skip(opt) && english(opt.textContent)) found.push(`option ${opt.textContent}`);
  }
  return [...new Set(found)];
}
