// Injected by the desktop shell into its windows, before the page runs. WebKitGTK decides which
// element's title is the tooltip only when the pointer moves, so a tooltip would stay on screen
// after its element went away, was hidden or was covered while the pointer rested. This watch
// notices that and asks the shell to let the web view look again at what lies under the pointer.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zarvoTooltip;
  if (!channel || window.__zarvoTooltipWatch) return;
  Object.defineProperty(window, '__zarvoTooltipWatch', { value: true });

  let x = 0;
  let y = 0;
  let titled = null; // the element whose title the pointer rests on
  let titleText = '';
  let scheduled = 0;

  function titledFrom(node) {
    for (let e = node instanceof Element ? node : node && node.parentElement; e; e = e.parentElement) {
      if (e.hasAttribute('title') && e.getAttribute('title') !== '') return e;
    }
    return null;
  }

  function follow(e) {
    x = e.clientX;
    y = e.clientY;
    titled = titledFrom(e.target);
    titleText = titled ? titled.getAttribute('title') : '';
  }
  document.addEventListener('mousemove', follow, { capture: true, passive: true });
  document.addEventListener('mouseover', follow, { capture: true, passive: true });
  document.addEventListener(
    'mouseout',
    (e) => {
      if (!e.relatedTarget) titled = null; // the pointer left the window
    },
    { capture: true, passive: true },
  );

  function check() {
    scheduled = 0;
    if (!titled) return;
    const under = document.elementFromPoint(x, y);
    if (titled.isConnected && under && titled.contains(under) && titled.getAttribute('title') === titleText) return;
    titled = titledFrom(under);
    titleText = titled ? titled.getAttribute('title') : '';
    channel.postMessage('pointer-target-changed');
  }

  function changed() {
    if (titled && !scheduled) scheduled = requestAnimationFrame(check);
  }
  new MutationObserver(changed).observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['class', 'style', 'hidden', 'open', 'title'],
  });
})();
