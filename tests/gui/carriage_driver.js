// Run in the main window of zarvo-pdf-testshell by the carriage tests: takes the test's steps
// from zarvo_test_inbox, runs them one after the other and reports each outcome through
// zarvo_test_report as {kind: "step", id, ...}. The page calls the commands exactly as the
// application's pages do.
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (entry) => shell.invoke('zarvo_test_report', entry);
  const text = (e) => (typeof e === 'string' ? e : String(e && e.message ? e.message : e));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const sha256 = async (bytes) => hex(await crypto.subtle.digest('SHA-256', bytes));
  const kindOf = (value) => (value instanceof ArrayBuffer ? 'ArrayBuffer' : value && value.constructor ? value.constructor.name : typeof value);
  // The same bytes the test computes in Python: byte i is (i * 31 + 7 + (i >> 11)) & 255, "%PDF-" first.
  function pattern(size) {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7 + (i >> 11)) & 255;
    bytes.set(new TextEncoder().encode('%PDF-').subarray(0, size), 0);
    return bytes;
  }

  async function read(path) {
    const answer = await shell.invoke('read_pdf_path', { path });
    return { type: kindOf(answer), size: answer.byteLength, sha256: await sha256(answer), answer };
  }

  const ops = {
    // Reads a file; with `save`, saves the bytes read over that file.
    async read(step) {
      const r = await read(step.path);
      const out = { type: r.type, size: r.size, sha256: r.sha256 };
      if (step.save) {
        try {
          out.saved = await shell.invoke('save_pdf_path', { path: step.save, bytes: new Uint8Array(r.answer) });
        } catch (e) {
          out.saveError = text(e);
        }
      }
      return out;
    },
    // Saves `size` bytes of the pattern over `path`.
    async save(step) {
      const bytes = pattern(step.size);
      await shell.invoke('save_pdf_path', { path: step.path, bytes });
      return { sha256: await sha256(bytes) };
    },
    // Bytes to the back-end and back, answered raw ("raw") or as a JSON byte array ("json").
    async echo(step) {
      const bytes = pattern(step.size);
      const answer = await shell.invoke('zarvo_test_echo', { bytes, as: step.as });
      const got = new Uint8Array(answer);
      return { type: kindOf(answer), size: got.length, same: (await sha256(got)) === (await sha256(bytes)) };
    },
    // A JSON value of about `size` bytes of text to the back-end and back: texts of letters of one,
    // two, three and four bytes in UTF-8, so that slices of the text cut characters.
    async echoValue(step) {
      const pieces = ['plain ascii ', 'é', 'ไทย', '😀', '"quoted"\n'];
      const utf8 = new TextEncoder();
      const value = [];
      let size = 1;
      for (let i = 0; size < step.size; i++) {
        const item = { n: i, text: pieces[i % pieces.length].repeat(1 + (i % 700)) };
        value.push(item);
        size += utf8.encode(JSON.stringify(item)).length + 1;
      }
      const answer = await shell.invoke('zarvo_test_echo_value', { value });
      const sent = JSON.stringify(value);
      return { type: kindOf(answer), size: utf8.encode(sent).length, same: JSON.stringify(answer) === sent };
    },
    // `count` rounds of reading `path` and saving the bytes over `save`.
    async repeat(step) {
      for (let i = 0; i < step.count; i++) {
        const answer = await shell.invoke('read_pdf_path', { path: step.path });
        await shell.invoke('save_pdf_path', { path: step.save, bytes: new Uint8Array(answer) });
      }
      return { count: step.count };
    },
    // Reads `path` while the file `with` is moved over it after the command opened it, then again.
    async readReplaced(step) {
      await shell.invoke('zarvo_test_replace_after_read', { path: step.path, with: step.with });
      const first = await read(step.path);
      const second = await read(step.path);
      return { first: first.sha256, second: second.sha256, size: first.size };
    },
    // Posts a body of the page's own making straight to a command's address, as a page's script
    // can: `pieces` is a list of [base64 bytes, count], each repeated count times. Answers the
    // answer's kind and text.
    async post(step) {
      const chunks = step.pieces.map(([b64, count]) => [Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), count]);
      let total = 0;
      for (const [bytes, count] of chunks) total += bytes.length * count;
      const body = new Uint8Array(total);
      let at = 0;
      for (const [bytes, count] of chunks) {
        for (let i = 0; i < count; i++) {
          body.set(bytes, at);
          at += bytes.length;
        }
      }
      const response = await fetch('/__zarvo/ipc/' + encodeURIComponent(step.name), {
        method: 'POST',
        headers: { 'Content-Type': step.type || 'application/json' },
        body,
      });
      return { status: response.status, answer: response.headers.get('x-zarvo-answer'), text: await response.text() };
    },
    // Calls a command through the bridge with `args`, and with `depth` levels of arrays nested
    // under the key "zzz" and `large` bytes under "bytes" (which send the call by descriptor).
    async invoke(step) {
      const args = Object.assign({}, step.args || {});
      if (step.depth) {
        let value = [];
        for (let i = 1; i < step.depth; i++) value = [value];
        args.zzz = value;
      }
      if (step.lone) args.path = step.lone + '\ud800';
      if (step.large) args.bytes = pattern(step.large);
      try {
        const answer = await shell.invoke(step.name, args);
        return { answer: answer instanceof ArrayBuffer ? { size: answer.byteLength } : answer };
      } catch (e) {
        return { error: text(e) };
      }
    },
    // What the page itself can see of the carriage.
    async globals() {
      return { carriage: typeof window.__ZARVO_CARRIAGE__, shell: typeof window.__ZARVO_SHELL__ };
    },
  };

  (async function loop() {
    for (;;) {
      const steps = await shell.invoke('zarvo_test_inbox', {});
      if (steps.length === 0) await sleep(50);
      for (const step of steps) {
        let outcome;
        try {
          outcome = await ops[step.op](step);
        } catch (e) {
          outcome = { error: text(e) };
        }
        await report(Object.assign({}, outcome, { kind: 'step', id: step.id }));
      }
    }
  })().catch((e) => report({ kind: 'driver-failed', error: text(e) }));
})();
