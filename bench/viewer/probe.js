// The viewer benchmark's probe inside the page (Chromium and WebKitGTK alike): a main-thread
// heartbeat (a 4 ms timer chain and requestAnimationFrame) whose longest gap between beats shows
// whether the window froze, and the moment page 1's canvas appears in the page stack.
// The Chromium driver evaluates it in the page; the WebKit driver puts it in $ZARVO_TEST_SCRIPT.
//
// window.__viewerBench:
//   begin()                 starts a measurement (time zero and the heartbeat)
//   end()                   stops it: { ms, gapMs, frameGapMs, gaps } since begin(); gaps lists the
//                           timer gaps over 50 ms as [start ms since begin(), length ms]
//   when(selector, ms)      resolves with performance.now() once the selector matches (null on timeout)
//   firstPage(ms)           end() at the moment page 1's canvas appears, with the canvas size
//   drawn()                 the pages whose canvas is in the stack, and the thumbnail canvases
(function () {
  'use strict';
  const FIRST_PAGE = '.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas';
  let t0 = 0;
  let beating = false;
  let lastTimer = 0;
  let lastFrame = 0;
  let gap = 0;
  let frameGap = 0;
  let gaps = [];

  // Every timer gap over LONG_GAP_MS, as [start since begin(), length], so a long task can be placed
  // against the viewer's steps.
  const LONG_GAP_MS = 50;
  function note(t) {
    if (t - lastTimer > LONG_GAP_MS) gaps.push([Math.round(lastTimer - t0), Math.round(t - lastTimer)]);
  }

  function timerBeat() {
    if (!beating) return;
    const t = performance.now();
    gap = Math.max(gap, t - lastTimer);
    note(t);
    lastTimer = t;
    setTimeout(timerBeat, 4);
  }
  function frameBeat() {
    if (!beating) return;
    const t = performance.now();
    frameGap = Math.max(frameGap, t - lastFrame);
    lastFrame = t;
    requestAnimationFrame(frameBeat);
  }

  function begin() {
    t0 = lastTimer = lastFrame = performance.now();
    gap = frameGap = 0;
    gaps = [];
    beating = true;
    setTimeout(timerBeat, 4);
    requestAnimationFrame(frameBeat);
  }

  function end(at = performance.now()) {
    if (beating) note(at);
    beating = false;
    // The interval still open when the measurement stops counts too.
    return { ms: at - t0, gapMs: Math.max(gap, at - lastTimer), frameGapMs: Math.max(frameGap, at - lastFrame), gaps };
  }

  function when(selector, timeoutMs = 120000) {
    return new Promise((resolve) => {
      if (document.querySelector(selector)) return resolve(performance.now());
      const observer = new MutationObserver(() => {
        if (!document.querySelector(selector)) return;
        finish(performance.now());
      });
      const timer = setTimeout(() => finish(null), timeoutMs);
      function finish(at) {
        observer.disconnect();
        clearTimeout(timer);
        resolve(at);
      }
      observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-started', 'class'] });
    });
  }

  async function firstPage(timeoutMs) {
    const at = await when(FIRST_PAGE, timeoutMs);
    if (at === null) return { error: `page 1 not drawn within ${timeoutMs / 1000} s`, ...end() };
    const canvas = document.querySelector(FIRST_PAGE);
    return { at, ...end(at), width: canvas.width, height: canvas.height };
  }

  function drawn() {
    const pages = Array.from(document.querySelectorAll('.pages-stack .page-stage canvas.pdf-canvas'), (c) => Number(c.closest('.page-stage').dataset.page));
    return { pages: Array.from(new Set(pages)).sort((a, b) => a - b), thumbs: document.querySelectorAll('.thumb canvas.thumb-canvas').length };
  }

  window.__viewerBench = { begin, end, when, firstPage, drawn };
})();
