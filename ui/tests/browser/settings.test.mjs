import { WAIT_MS, assert, assertEqual, calls, pageIdle, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';

const UPDATE = { currentVersion: '1.0.4', latestVersion: '1.0.5', available: true, notes: 'Faster opening.', downloadBytes: 4096, updateMode: 'patch', baseVersion: null };
const tool = (id, name, repair, state = 'ready', missing = [], damaged = []) => ({ id, name, state, folder: `/opt/zarvo-pdf/${id}`, checked: 20, missing, damaged, repair });
const TOOLS = [
  tool('office', 'Document conversion tools', 'office'),
  tool('java', 'PDF/A runtime', 'installer'),
  tool('pdfa', 'PDF/A validation tools', 'installer'),
  tool('webview', 'PDF display runtime', 'installer'),
];

const text = (page, selector) => page.textContent(selector).catch(() => '');
/** What selector reads ('' when it is absent) once it reads expected, or when the wait gives up. */
async function textOnceShown(page, selector, expected) {
  const wanted = ([s, want]) => (document.querySelector(s)?.textContent ?? '') === want;
  await page.waitForFunction(wanted, [selector, expected], { timeout: WAIT_MS, polling: 25 }).catch(() => {});
  return page.evaluate((s) => document.querySelector(s)?.textContent ?? '', selector);
}
const invoked = (page) => page.evaluate(() => window.__stub.calls.filter((c) => c.kind === 'invoke').map((c) => c.name));

async function openSettings(page, section) {
  await page.click('.file-menu-anchor > button');
  await page.click('[data-menu-id="settings"]');
  await page.waitForSelector('.settings-dialog');
  if (section) await page.click(`.settings-body nav button:has-text("${section}")`);
}

async function startWith(open, answers, extra = {}) {
  const page = await open({ config: { answers, ...extra } });
  await waitStarted(page);
  return page;
}

test('settings: the sections in order; Options holds the default-PDF form and the output folder', async ({ open }) => {
  const page = await startWith(open, {
    pdf_default_status: { value: { isDefault: false } },
    open_pdf_default_settings: { sequence: [{ error: 'DEFAULT_PDF_SETTINGS_FAILED' }, { value: null }] },
    choose_output_folder: { sequence: [{ value: { path: '/data/out', customized: true } }, { error: 'Unable to save the output folder: Permission denied' }, { value: { path: '/home/user/Downloads', customized: false } }] },
  });
  await openSettings(page);
  const labels = await page.$$eval('.settings-body nav button', (bs) => bs.map((b) => b.textContent.trim()));
  const known = ['Preferences', 'Options', 'System', 'Email Config', 'Cloud Storage', 'Maintenance'];
  assertEqual(labels, known.filter((l) => labels.includes(l)), 'sections in the dialog order');
  for (const l of ['Preferences', 'Options', 'System', 'Maintenance']) assert(labels.includes(l), `section ${l} listed`);
  await page.click('.settings-body nav button:has-text("Options")');
  assertEqual(await page.getAttribute('.settings-body nav button:has-text("Options")', 'aria-pressed'), 'true', 'Options pressed');

  // Default PDF app: the invitation, a refused settings page, then the hint once it opened.
  await page.waitForSelector('.default-pdf-settings button');
  assert((await text(page, '.default-pdf-settings')).includes('Choose Zarvo PDF to open PDF files by default.'), 'invitation');
  await page.click('.default-pdf-settings button');
  await waitFor(page, () => document.querySelector('.default-pdf-settings [role=alert]')?.textContent === 'Unable to open the default apps in the system settings. Please retry.', undefined, 'settings failure shown');
  await page.click('.default-pdf-settings button');
  await waitFor(page, () => document.querySelector('.default-pdf-settings')?.textContent.includes('In the system settings, find .pdf and choose Zarvo PDF.'), undefined, 'hint');
  assert(!(await page.$('.default-pdf-settings [role=alert]')), 'error cleared by the next try');
  // The program becomes the default: the next status answer (on focus) turns the form into the success line.
  await page.evaluate(() => window.__stub.setAnswer('pdf_default_status', { value: { isDefault: true } }));
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitFor(page, () => document.querySelector('.default-pdf-settings .settings-success')?.textContent === 'Default PDF app is set', undefined, 'success line');
  assert(!(await page.$('.default-pdf-settings button')), 'no button once set');

  // Output folder: the path, Reset only for a custom folder, a failure shown as it came.
  assertEqual(await text(page, '.output-folder-path'), '/home/user/Downloads', 'folder shown');
  const reset = '.output-folder-settings button:has-text("Reset folder")';
  const choose = '.output-folder-settings button:has-text("Choose folder")';
  assert(await page.isDisabled(reset), 'Reset disabled without a custom folder');
  await page.click(choose);
  await waitFor(page, () => document.querySelector('.output-folder-path')?.textContent === '/data/out', undefined, 'new folder');
  assert(!(await page.isDisabled(reset)), 'Reset enabled for a custom folder');
  await page.click(choose);
  await waitFor(page, () => document.querySelector('.output-folder-settings [role=alert]')?.textContent === 'Unable to save the output folder: Permission denied', undefined, 'failure text');
  await page.click(reset);
  await waitFor(page, () => document.querySelector('.output-folder-path')?.textContent === '/home/user/Downloads', undefined, 'reset');
  const chooseArgs = (await calls(page, 'choose_output_folder')).map((c) => c.args.reset);
  assertEqual(chooseArgs, [false, false, true], 'reset flags');
  assertEqual(page.errors, [], 'no page errors');
});

test('settings: the output folder without a Downloads folder, and a failed first read', async ({ open }) => {
  const page = await startWith(open, { output_folder: { value: { path: null, customized: false } } });
  await openSettings(page, 'Options');
  await waitFor(page, () => document.querySelector('.output-folder-path')?.textContent === 'Downloads folder is unavailable.', undefined, 'no folder');
  await page.click('.settings-dialog footer button');
  await page.evaluate(() => window.__stub.setAnswer('output_folder', { error: 'Unable to read the output folder: Input/output error' }));
  await openSettings(page, 'Options');
  await waitFor(page, () => document.querySelector('.output-folder-settings [role=alert]')?.textContent === 'Unable to read the output folder: Input/output error', undefined, 'read failure');
  assert(!(await page.$('.output-folder-path')), 'no path line before an answer');
});

test('ribbon: "Set default PDF" shows only after the first answer and vanishes once the program is the default', async ({ open }) => {
  const pdf = await makePdf(1, 'A');
  const page = await open({ config: { files: { '/d/a.pdf': pdf }, answers: { take_pending_pdf_paths: { value: ['/d/a.pdf'] }, pdf_default_status: { hold: true }, open_pdf_default_settings: { error: 'DEFAULT_PDF_SETTINGS_FAILED' } } } });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await waitFor(page, () => window.__stub.invokes('pdf_default_status').length >= 1, undefined, 'status asked');
  assert(!(await page.$('.default-pdf-group')), 'nothing before the first answer');
  // The first query answers; the later ones (focus, the 5-second poll) answer at once.
  await page.evaluate(() => {
    window.__stub.release('pdf_default_status', { value: { isDefault: false } });
    window.__stub.setAnswer('pdf_default_status', { value: { isDefault: false } });
  });
  await page.waitForSelector('.default-pdf-group');
  assertEqual(await page.getAttribute('.default-pdf-group button', 'aria-label'), 'Set as default PDF app', 'accessible name');
  assertEqual(await text(page, '.default-pdf-group .group-name'), 'Default app', 'group name');
  await page.click('.default-pdf-group button');
  await waitFor(page, () => document.querySelector('.default-pdf-ribbon-error')?.textContent === 'Unable to open the default apps in the system settings. Please retry.', undefined, 'error');
  assertEqual(await page.getAttribute('.default-pdf-group button', 'title'), 'Unable to open the default apps in the system settings. Please retry.', 'titled with the error');
  // One query at a time: a held query keeps later triggers from asking again. The count is taken
  // before the answers are held: the 5-second poll may ask at any moment, and a query it makes once
  // they are held is the held query the focus then finds in flight.
  const before = (await calls(page, 'pdf_default_status')).length;
  await page.evaluate(() => window.__stub.setAnswer('pdf_default_status', { hold: true }));
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitFor(page, (n) => window.__stub.invokes('pdf_default_status').length > n, before, 'a held query');
  const held = (await calls(page, 'pdf_default_status')).length;
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  // Both triggers have been handled, and all the page queued after them has run.
  await pageIdle(page);
  assertEqual((await calls(page, 'pdf_default_status')).length, held, 'single flight');
  await page.evaluate(() => window.__stub.release('pdf_default_status', { value: { isDefault: false } }));
  // The program becomes the default: the 5-second poll (page focused) removes the group.
  await page.evaluate(() => window.__stub.setAnswer('pdf_default_status', { value: { isDefault: true } }));
  await page.bringToFront();
  const focused = await page.evaluate(() => document.hasFocus());
  if (focused) {
    await page.waitForFunction(() => !document.querySelector('.default-pdf-group'), undefined, { timeout: 7000, polling: 50 });
  } else {
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await waitFor(page, () => !document.querySelector('.default-pdf-group'), undefined, 'group gone');
  }
});

test('maintenance: a pending update at start opens Maintenance, continues, and closes the tabs to install', async ({ open }) => {
  const pdf = await makePdf(2, 'A');
  const page = await open({
    config: {
      files: { '/docs/a.pdf': pdf },
      answers: {
        take_pending_pdf_paths: { value: ['/docs/a.pdf'] },
        has_pending_app_update: { value: true },
        resume_app_update: { hold: true },
        install_app_update: { value: null },
      },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await page.waitForSelector('.maintenance-panel');
  assertEqual(await page.getAttribute('.settings-body nav button:has-text("Maintenance")', 'aria-pressed'), 'true', 'Maintenance selected');
  await waitFor(page, () => document.querySelector('.maintenance-check')?.textContent === 'Continuing update…', undefined, 'continuing status');
  // While the update runs the dialog stays: its controls are disabled and Escape does nothing.
  for (const sel of ['.maintenance-check', '.settings-dialog header button', '.settings-dialog footer button', '.settings-body nav button >> nth=0']) {
    assert(await page.isDisabled(sel), `${sel} disabled while busy`);
  }
  await page.keyboard.press('Escape');
  assert(await page.$('.settings-dialog'), 'Escape ignored while busy');
  await page.evaluate(() => window.__stub.requestClose());
  // The notice is drawn in a render after the request; its text is checked once it is there.
  await waitFor(page, () => document.querySelector('.toast .toast-text'), undefined, 'a notice on the close request');
  assertEqual(await toastText(page), 'Please wait for the update to finish.', 'close refused during the update');
  await page.evaluate((update) => window.__stub.release('resume_app_update', { value: { prepared: true, notice: 'Continuing with Patch.', update } }), UPDATE);
  await waitFor(page, () => window.__stub.invokes('install_app_update').length === 1, undefined, 'install started');
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-success')?.textContent === 'Installing update. Zarvo PDF will reopen automatically.', undefined, 'installing notice');
  const names = await invoked(page);
  assert(names.indexOf('resume_app_update') < names.indexOf('install_app_update'), 'resume before install');
  assertEqual(names.filter((n) => n === 'resume_app_update').length, 1, 'resumed once');
  const session = JSON.parse(await page.evaluate(() => localStorage.getItem('zarvo-session-v1')));
  assertEqual(session.map((e) => [e.path, e.rotation]), [['/docs/a.pdf', 0]], 'session kept for the reopening');
  assert((await text(page, '.maintenance-result')).includes('Update available: 1.0.5'), 'resumed update shown');
  assert(!(await page.isDisabled('.settings-dialog footer button')), 'usable again after the hand-over');
});

test('maintenance: keeping a document open defers the update; "Update now" runs only the install step', async ({ open }) => {
  const pdf = await makePdf(3, 'A');
  const page = await open({
    config: {
      files: { '/docs/edit.pdf': pdf },
      answers: {
        take_pending_pdf_paths: { value: ['/docs/edit.pdf'] },
        check_for_updates: { value: UPDATE },
        inspect_tool_files: { value: TOOLS },
        download_app_update: { value: '/u/patch.exe' },
        defer_app_update: { value: null },
        install_app_update: { sequence: [{ error: 'UPDATE_INSTALL_CANCELLED' }, { value: null }] },
      },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.ribbon-tool[title="Delete Pages"]');
  await page.click('.ribbon-tool[title="Delete Current Page"]');
  await waitFor(page, () => document.querySelector('.tab.active .tab-modified'), undefined, 'tab modified');
  await openSettings(page, 'Maintenance');
  await page.click('.maintenance-check');
  await page.waitForSelector('.save-changes-dialog');
  assertEqual(await page.evaluate(() => getComputedStyle(document.querySelector('.settings-backdrop')).visibility), 'hidden', 'settings suspended under the question');
  await page.click('.save-changes-dialog button:text-is("Cancel")');
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-success')?.textContent === 'Update paused. Your documents are still open. Press Update now when ready.', undefined, 'paused notice');
  assertEqual((await calls(page, 'defer_app_update')).length, 1, 'deferred');
  assertEqual((await calls(page, 'install_app_update')).length, 0, 'not installed');
  assertEqual(await text(page, '.maintenance-check'), 'Update now', 'button reads Update now');
  assertEqual((await calls(page, 'download_app_update'))[0].args, { forceFull: false }, 'plain download');
  assert((await text(page, '.maintenance-result')).includes('Update type: Patch'), 'update type');
  assert((await text(page, '.maintenance-result')).includes('Faster opening.'), 'release notes');

  // Update now: only the install step; the refused start is reported and the tab stays open.
  await page.click('.maintenance-check');
  await page.waitForSelector('.save-changes-dialog');
  await page.click('.save-changes-dialog button:text-is("Don\'t Save")');
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-error')?.textContent === 'The system did not approve installation. Your documents are still open. Retry when ready.', undefined, 'refused start');
  assertEqual((await calls(page, 'check_for_updates')).length, 1, 'no second check');
  assertEqual((await calls(page, 'download_app_update')).length, 1, 'no second download');
  await waitForTabs(page, 1);
  await page.click('.maintenance-check');
  await page.waitForSelector('.save-changes-dialog');
  await page.click('.save-changes-dialog button:text-is("Don\'t Save")');
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-success')?.textContent === 'Installing update. Zarvo PDF will reopen automatically.', undefined, 'installing');
  assertEqual((await calls(page, 'install_app_update')).length, 2, 'second install');
});

test('maintenance: the progress events while checking and downloading, and the tool details', async ({ open }) => {
  const missing = Array.from({ length: 150 }, (_, i) => `jre/lib/file-${String(i).padStart(3, '0')}.jar`);
  const tools = [TOOLS[0], tool('java', 'PDF/A runtime', 'installer', 'missing', missing, ['jre/bin/java']), TOOLS[2], TOOLS[3]];
  const page = await startWith(open, {
    check_for_updates: { hold: true },
    inspect_tool_files: { value: tools },
    download_app_update: { hold: true },
    defer_app_update: { value: null },
    install_app_update: { value: null },
  });
  await openSettings(page, 'Maintenance');
  await page.click('.maintenance-check');
  await waitFor(page, () => document.querySelector('.maintenance-check')?.textContent === 'Checking app and tool files…', undefined, 'checking');
  await page.evaluate(() => window.__stub.emit('tool-integrity-progress', { done: 1500, name: 'PDF/A runtime', total: 3000 }));
  await waitFor(page, () => document.querySelector('.maintenance-progress'), undefined, 'progress shown');
  const line = await text(page, '.maintenance-progress span');
  assert(line.startsWith('PDF/A runtime: ') && /1.?500 \/ 3.?000$/.test(line), `progress line: ${line}`);
  assertEqual(await page.$eval('.maintenance-progress progress', (p) => [p.max, p.value]), [3000, 1500], 'bar');
  await page.evaluate((u) => window.__stub.release('check_for_updates', { value: { ...u, updateMode: 'fullUpdate' } }), UPDATE);
  await waitFor(page, () => window.__stub.invokes('download_app_update').length === 1, undefined, 'download');
  assertEqual((await calls(page, 'download_app_update'))[0].args, { forceFull: true }, 'a damaged installer tool forces the full update');
  await page.evaluate(() => window.__stub.emit('app-update-route', { mode: 'fullThenPatch' }));
  await waitFor(page, () => document.querySelector('.maintenance-check')?.textContent === 'Preparing Full update, then Patch…', undefined, 'route status');
  assert(!(await page.$('.maintenance-progress')), 'progress cleared by the route');
  assert((await text(page, '.maintenance-result')).includes('Update type: Full update → Patch'), 'mode from the route');
  await page.evaluate(() => window.__stub.emit('app-update-progress', { done: 1024, total: 4096 }));
  await waitFor(page, () => document.querySelector('.maintenance-progress span')?.textContent.startsWith('Zarvo PDF: '), undefined, 'download progress');
  // Tool details: the folder and the first 100 paths, missing ones first.
  const java = '.maintenance-tool[data-tool-id="java"]';
  assert((await text(page, java)).includes('Some tool files are missing or damaged.'), 'damaged tool');
  assert((await text(page, java)).includes('Files checked: 20 · Missing: 150 · Damaged: 1'), 'counts');
  assertEqual(await page.$$eval(`${java} li`, (li) => li.length), 100, 'first 100 paths');
  assertEqual(await page.$eval(`${java} li`, (li) => li.textContent), 'jre/lib/file-000.jar', 'missing first');
  assertEqual(await text(page, `${java} .maintenance-path`), '/opt/zarvo-pdf/java', 'folder');
  assert(!(await page.$('.maintenance-tool[data-tool-id="office"] details')), 'no details for a ready tool');
  assert((await text(page, '.maintenance-tool[data-tool-id="office"]')).includes('All tool files are verified.'), 'ready tool');
  await page.evaluate(() => window.__stub.release('download_app_update', { value: '/u/full.exe' }));
  await waitFor(page, () => window.__stub.invokes('install_app_update').length === 1, undefined, 'install');
  // After the screen is closed, events change nothing and raise no errors.
  await page.click('.settings-dialog footer button');
  await page.evaluate(() => window.__stub.emit('app-update-progress', { done: 1, total: 2 }));
  assertEqual(await page.evaluate(() => window.__stub.listeners('app-update-progress')), 0, 'listener removed');
  assertEqual(page.errors, [], 'no page errors');
});

test('maintenance: failures show their message or the general one, and the panel stays usable', async ({ open }) => {
  const cases = [
    { answers: { check_for_updates: { error: 'UPDATE_SIGNATURE_INVALID' }, inspect_tool_files: { value: TOOLS } }, message: 'Update information could not be verified. Nothing was installed.' },
    { answers: { check_for_updates: { value: UPDATE }, inspect_tool_files: { error: 'COMPONENT_CHECK_FAILED' } }, message: 'Unable to finish the update. Please retry.' },
    { answers: { check_for_updates: { error: 'UPDATE_BUSY' }, inspect_tool_files: { value: TOOLS } }, message: 'Unable to finish the update. Please retry.' },
    { answers: { check_for_updates: { value: { ...UPDATE, available: false } }, inspect_tool_files: { value: TOOLS } }, notice: 'Zarvo PDF and your available tools are up to date.' },
  ];
  const page = await startWith(open, {});
  await openSettings(page, 'Maintenance');
  for (const c of cases) {
    for (const [name, answer] of Object.entries(c.answers)) await page.evaluate(([n, a]) => window.__stub.setAnswer(n, a), [name, answer]);
    const before = (await calls(page, 'check_for_updates')).length;
    await page.click('.maintenance-check');
    await waitFor(page, (n) => window.__stub.invokes('check_for_updates').length === n + 1 && !document.querySelector('.maintenance-check').disabled, before, 'flow ended');
    assertEqual(await textOnceShown(page, '.maintenance-panel .settings-error', c.message ?? ''), c.message ?? '', `error for ${JSON.stringify(c.answers)}`);
    assertEqual(await textOnceShown(page, '.maintenance-panel .settings-success', c.notice ?? ''), c.notice ?? '', 'notice');
    assertEqual(await text(page, '.maintenance-check'), 'Check for Updates', 'button back');
  }
  assertEqual((await calls(page, 'download_app_update')).length, 0, 'nothing downloaded');
});

test('maintenance: a damaged office tool is reinstalled with its progress and verified again', async ({ open }) => {
  const damaged = [tool('office', 'Document conversion tools', 'office', 'damaged', [], ['program/soffice.bin']), ...TOOLS.slice(1)];
  const page = await startWith(open, {
    check_for_updates: { value: { ...UPDATE, available: false } },
    inspect_tool_files: { sequence: [{ value: damaged }, { value: TOOLS }] },
    install_office_component: { hold: true },
  });
  await page.evaluate(() => {
    window.__ready = 0;
    window.addEventListener('zarvo-office-components-ready', () => window.__ready++);
  });
  await openSettings(page, 'Maintenance');
  await page.click('.maintenance-check');
  await waitFor(page, () => window.__stub.invokes('install_office_component').length === 1, undefined, 'component install');
  assertEqual(await text(page, '.maintenance-check'), 'Setting up document conversion tools…', 'setting up');
  await page.evaluate(() => window.__stub.emit('office-component-progress', { downloaded: 10485760, phase: 'downloading', total: 41943040 }));
  await waitFor(page, () => document.querySelector('.maintenance-progress span')?.textContent.startsWith('Document conversion tools: '), undefined, 'component progress');
  assertEqual(await text(page, '.maintenance-check'), 'Downloading document conversion tools…', 'phase status');
  await page.evaluate(() => window.__stub.emit('office-component-progress', { downloaded: 41943040, phase: 'verifying', total: null }));
  await waitFor(page, () => document.querySelector('.maintenance-check')?.textContent === 'Verifying document conversion tools…' && !document.querySelector('.maintenance-progress'), undefined, 'verifying without a total');
  await page.evaluate(() => window.__stub.release('install_office_component', { value: { ready: true, version: '26.8.1' } }));
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-success')?.textContent === 'Zarvo PDF and your available tools are up to date.', undefined, 'up to date');
  assertEqual((await calls(page, 'inspect_tool_files')).length, 2, 'inspected again');
  assertEqual(await page.evaluate(() => window.__ready), 1, 'converters told once');
  assert((await text(page, '.maintenance-tool[data-tool-id="office"]')).includes('All tool files are verified.'), 'second list shown');
});

test('component setup: a background check installs a missing component with its progress; failures and retry', async ({ open }) => {
  const page = await startWith(open, {
    office_component_status: { value: { ready: false, version: '26.8.1' } },
    install_office_component: { hold: true },
  });
  await page.waitForSelector('.component-dialog');
  assertEqual(await page.getAttribute('.component-dialog', 'aria-label'), 'Document conversion tools', 'named');
  await waitFor(page, () => document.activeElement?.textContent === 'Continue in background', undefined, 'primary button focused');
  assert((await text(page, '.component-progress')).includes('Downloading LibreOffice…'), 'downloading');
  assertEqual(await page.$eval('.component-progress progress', (p) => p.hasAttribute('value')), false, 'indeterminate without a total');
  await page.evaluate(() => window.__stub.emit('office-component-progress', { downloaded: 52428800, phase: 'downloading', total: 209715200 }));
  await waitFor(page, () => document.querySelector('.component-size')?.textContent === '50 MB / 200 MB', undefined, 'size line');
  assertEqual(await page.$eval('.component-progress progress', (p) => [p.max, p.value]), [100, 25], 'percentage');
  // Closing leaves the installation running; its result still arrives.
  await page.click('.component-actions button');
  assert(!(await page.$('.component-dialog')), 'hidden');
  await page.evaluate(() => window.__stub.release('install_office_component', { error: 'COMPONENT_HELPER_CRASHED' }));
  // The failure has been delivered; the page has done all it queued after it.
  await pageIdle(page);
  assert(!(await page.$('.component-dialog')), 'a closed background run stays hidden on failure');
  assertEqual((await calls(page, 'install_office_component')).length, 1, 'one install');
  assertEqual(page.errors, [], 'no page errors');
});

test('component setup: unknown codes show the general message; Retry setup installs; Escape closes', async ({ open }) => {
  const page = await startWith(open, {
    office_component_status: { value: { ready: false, version: '26.8.1' } },
    install_office_component: { sequence: [{ error: 'COMPONENT_CHECK_FAILED' }, { error: 'COMPONENT_REPAIR_REQUIRED' }, { value: { ready: true, version: '26.8.1' } }] },
  });
  await page.evaluate(() => {
    window.__ready = 0;
    window.addEventListener('zarvo-office-components-ready', () => window.__ready++);
  });
  await page.waitForSelector('.component-dialog [role=alert]');
  assertEqual(await text(page, '.component-dialog [role=alert]'), 'Unable to prepare Office components. Please retry.', 'general message, not the code');
  assertEqual(await text(page, '.component-dialog h2'), 'Office tools setup incomplete', 'error heading');
  await page.click('.component-actions button:has-text("Retry setup")');
  await waitFor(page, () => document.querySelector('.component-dialog [role=alert]')?.textContent === 'An incomplete component folder needs repair. Contact support.', undefined, 'mapped message');
  await page.click('.component-actions button:has-text("Retry setup")');
  await waitFor(page, () => document.querySelector('.component-dialog h2')?.textContent === 'Document conversion tools are ready', undefined, 'ready');
  assertEqual(await text(page, '.component-progress strong'), 'Your workspace is ready', 'ready line');
  assertEqual(await page.evaluate(() => window.__ready), 1, 'converters told');
  assertEqual(await text(page, '.component-actions button'), 'Back to workspace', 'back button');
  await page.focus('.component-actions button');
  await page.keyboard.press('Escape');
  assert(!(await page.$('.component-dialog')), 'Escape closes');
});

test('component setup: an installation that leaves no usable suite (ready false) never announces readiness', async ({ open }) => {
  const page = await startWith(open, {
    office_component_status: { value: { ready: false, version: '26.8.1' } },
    install_office_component: { hold: true },
  });
  await page.evaluate(() => {
    window.__ready = 0;
    window.addEventListener('zarvo-office-components-ready', () => window.__ready++);
  });
  await waitFor(page, () => window.__stub.invokes('install_office_component').length === 1, undefined, 'component install');
  await page.evaluate(() => {
    window.__stub.setAnswer('install_office_component', { value: { ready: true, version: '26.8.1' } });
    window.__stub.release('install_office_component', { value: { ready: false, version: '26.8.1' } });
  });
  await page.waitForSelector('.component-dialog [role=alert]');
  assertEqual(await text(page, '.component-dialog [role=alert]'), 'Installation failed. Please retry.', 'the back-end said not ready');
  assertEqual(await text(page, '.component-dialog h2'), 'Office tools setup incomplete', 'no ready heading');
  assert(!(await text(page, '.component-dialog')).includes('Document conversion tools are ready'), 'readiness not announced');
  assertEqual(await page.evaluate(() => window.__ready), 0, 'converters not told');
  await page.click('.component-actions button:has-text("Retry setup")');
  await waitFor(page, () => document.querySelector('.component-dialog h2')?.textContent === 'Document conversion tools are ready', undefined, 'ready after a real answer');
  assertEqual(await page.evaluate(() => window.__ready), 1, 'converters told once');
  assertEqual(page.errors, [], 'no page errors');
});

test('th: the settings sections, maintenance results and messages, and the component setup in Thai', async ({ open }) => {
  const page = await open({
    search: '?lang=th',
    config: {
      answers: {
        check_for_updates: { value: UPDATE },
        inspect_tool_files: { value: [tool('office', 'Document conversion tools', 'office'), tool('java', 'PDF/A runtime', 'installer', 'missing', ['bin/java'])] },
        download_app_update: { error: 'UPDATE_CHECKSUM_FAILED' },
        office_component_status: { value: { ready: false, version: '26.8.1' } },
        install_office_component: { error: 'COMPONENT_DOWNLOAD_FAILED' },
        pdf_default_status: { value: { isDefault: false } },
      },
    },
  });
  await waitStarted(page);
  await page.waitForSelector('.component-dialog [role=alert]');
  assertEqual(await text(page, '.component-dialog [role=alert]'), 'ดาวน์โหลดไม่สำเร็จ โปรดตรวจสอบการเชื่อมต่อแล้วลองอีกครั้ง', 'component message');
  assertEqual(await text(page, '.component-dialog h2'), 'การตั้งค่าเครื่องมือ Office ยังไม่เสร็จสมบูรณ์', 'component heading');
  await page.keyboard.press('Escape');
  await page.click('.file-menu-anchor > button');
  await page.click('[data-menu-id="settings"]');
  const labels = await page.$$eval('.settings-body nav button', (bs) => bs.map((b) => b.textContent.trim()));
  for (const l of ['การกำหนดลักษณะ', 'ตัวเลือก', 'การบำรุงรักษา']) assert(labels.includes(l), `Thai section ${l} in ${labels}`);
  await page.click('.settings-body nav button:has-text("ตัวเลือก")');
  await page.waitForSelector('.default-pdf-settings button');
  assertEqual(await text(page, '.default-pdf-settings h3'), 'แอป PDF เริ่มต้น', 'default app heading');
  assertEqual(await text(page, '.output-folder-settings h3'), 'ดาวน์โหลดและบันทึกไฟล์', 'output folder heading');
  await page.click('.settings-body nav button:has-text("การบำรุงรักษา")');
  assertEqual(await text(page, '.maintenance-check'), 'ตรวจหาอัปเดต', 'Check for Updates');
  await page.click('.maintenance-check');
  await waitFor(page, () => document.querySelector('.maintenance-panel .settings-error'), undefined, 'error');
  assertEqual(await text(page, '.maintenance-panel .settings-error'), 'ไม่สามารถยืนยันไฟล์อัปเดตที่ดาวน์โหลดได้', 'mapped message in Thai');
  const result = await text(page, '.maintenance-result');
  for (const part of ['มีเวอร์ชันใหม่: 1.0.5', 'เวอร์ชันที่ติดตั้ง: 1.0.4', 'ประเภทการอัปเดต: แพตช์']) assert(result.includes(part), `"${part}" in ${result}`);
  const java = await text(page, '.maintenance-tool[data-tool-id="java"]');
  for (const part of ['รันไทม์ PDF/A', 'ไฟล์เครื่องมือบางไฟล์หายไปหรือเสียหาย', 'ไฟล์ที่ตรวจสอบแล้ว: 20 · หายไป: 1 · เสียหาย: 0', 'รายละเอียดไฟล์']) assert(java.includes(part), `"${part}" in ${java}`);
  assert((await text(page, '.maintenance-panel > p')).includes('อัปเดต Zarvo PDF'), 'introduction in Thai');
});
