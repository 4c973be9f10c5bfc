// The yardstick of the viewer benchmark, run in the same page and engine as the viewer: bare pdf.js
// reads the file through the shell's read_pdf_path, opens it (getDocument), takes page 1 (getPage)
// and renders it to a canvas of the pixel size the viewer drew page 1 at. No viewer code takes part.
//
// reference_bundle.mjs wraps this file together with pdf.js: it expects loadPdfjs() (the pdf.js
// module as an object) and workerSource (the pdf.js worker module's text, started from a blob, which
// the page's content security policy allows for workers).
//
// window.__viewerBenchReference(path, width, height) answers { ms, readMs, pages } or { error }.
window.__viewerBenchReference = async function (path, width, height) {
  const pdfjs = loadPdfjs();
  const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  const t0 = performance.now();
  const answer = await window.__ZARVO_SHELL__.invoke('read_pdf_path', { path });
  // pdf.js takes the bytes over to its worker (a transfer); WebKitGTK refuses to transfer the buffer
  // the shell handed over through its C API, so pdf.js is given a copy, as the viewer gives it.
  const bytes = answer instanceof ArrayBuffer ? new Uint8Array(answer).slice() : ArrayBuffer.isView(answer) ? new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength).slice() : Uint8Array.from(answer);
  const readMs = performance.now() - t0;
  const worker = new pdfjs.PDFWorker({ port: new Worker(workerUrl, { type: 'module' }) });
  const pdf = await pdfjs.getDocument({ data: bytes, worker, isEvalSupported: false, enableXfa: false }).promise;
  const page = await pdf.getPage(1);
  const viewport = page.getViewport({ scale: width / page.getViewport({ scale: 1 }).width });
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { alpha: false });
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  await page.render({ canvasContext: ctx, viewport }).promise;
  const ms = performance.now() - t0;
  return { ms, readMs, pages: pdf.numPages };
};
