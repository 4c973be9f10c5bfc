// Moves the same file through the shell's carriage: with the real file commands, and with bench
// commands that do no work of their own. Each step runs several times; the bench program takes
// the medians.
const shell = window.__ZARVO_SHELL__;
const rounds = 3;

// The bridge's binary form (u32 JSON length, JSON, then the bytes) in one Uint8Array body: the
// bridge itself sends a Blob, which this WebKitGTK build crashes on in a custom-scheme request
// body, so the bench builds the same body by hand until the bridge does.
async function invokeWithBytes(name, args, bytes) {
  const json = new TextEncoder().encode(JSON.stringify(Object.assign({}, args, { bytes: { $zarvoBytes: 0 } })));
  const body = new Uint8Array(4 + json.length + bytes.length);
  new DataView(body.buffer).setUint32(0, json.length, true);
  body.set(json, 4);
  body.set(bytes, 4 + json.length);
  const response = await fetch('/__zarvo/ipc/' + name, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-zarvo-parts', 'x-zarvo-parts': String(bytes.length) },
    body,
  });
  const text = await response.text();
  if (response.headers.get('x-zarvo-answer') === 'error') throw JSON.parse(text);
  return JSON.parse(text);
}

async function timed(fn) {
  const t0 = performance.now();
  const value = await fn();
  return [performance.now() - t0, value];
}

async function main() {
  const src = await shell.invoke('bench_source', {});
  const times = { bareDown: [], readPdfPath: [], bareUp: [], savePdfPath: [] };
  let size = 0;
  for (let i = 0; i < rounds; i++) {
    // mode "bare" or "commands" runs one side only, to tell whose memory the peak is.
    let t, bytes;
    if (src.mode !== 'commands') {
      [t, bytes] = await timed(() => shell.invoke('bench_down', {}));
      times.bareDown.push(t);
      size = bytes.byteLength;
      [t] = await timed(() => invokeWithBytes('bench_up', {}, new Uint8Array(bytes)));
      times.bareUp.push(t);
      bytes = null;
    }
    if (src.mode !== 'bare') {
      [t, bytes] = await timed(() => shell.invoke('read_pdf_path', { path: src.path }));
      times.readPdfPath.push(t);
      size = bytes.byteLength;
      [t] = await timed(() => invokeWithBytes('save_pdf_path', { path: src.out }, new Uint8Array(bytes)));
      times.savePdfPath.push(t);
      bytes = null;
    }
  }
  await shell.invoke('bench_report', { size, times });
  document.getElementById('state').textContent = 'done';
}

main().catch((e) => shell.invoke('bench_report', { error: String(e) }));
