import { describe, expect, it } from 'vitest';
import { CHECK_FAILED, INSTALLING, UP_TO_DATE, UPDATE_PAUSED, checkFlow, resumeFlow, routeStatus, officePhaseStatus, type MaintenanceEnv } from './maintenanceFlow';
import { mappedMessage, updateErrorMessages } from './messages';
import type { ToolStatus, UpdateStatus } from './updateTypes';

type Answer = { value: unknown } | { error: string };

/** An env whose commands answer from a script (a list per command, the last one repeating). */
function scriptedEnv(script: Record<string, Answer[]>, closeAnswer = true) {
  const calls: Array<[string, unknown]> = [];
  const log: string[] = [];
  const shown: { update: UpdateStatus | null; tools: ToolStatus[] | null; prepared: boolean; notice: string; status: string } = {
    update: null,
    tools: null,
    prepared: false,
    notice: '',
    status: '',
  };
  let officeReady = 0;
  const env: MaintenanceEnv = {
    async invoke<T>(name: string, args?: Record<string, unknown>) {
      calls.push([name, args]);
      const list = script[name];
      if (!list) throw `unexpected command ${name}`;
      const next = list.length > 1 ? list.shift()! : list[0];
      if ('error' in next) throw next.error;
      return next.value as T;
    },
    setStatus: (t) => {
      shown.status = t;
      log.push(`status:${t}`);
    },
    setProgress: () => {},
    showUpdate: (u) => (shown.update = u),
    showTools: (t) => (shown.tools = t),
    setPrepared: (p) => (shown.prepared = p),
    setNotice: (n) => (shown.notice = n),
    installUpdate: async () => {
      log.push('install');
      return closeAnswer;
    },
    officeReady: () => officeReady++,
  };
  return { env, calls, shown, log, names: () => calls.map((c) => c[0]), officeReadyCount: () => officeReady };
}

const status = (over: Partial<UpdateStatus> = {}): UpdateStatus => ({
  currentVersion: '1.0.4',
  latestVersion: '1.0.5',
  available: false,
  notes: '',
  downloadBytes: 0,
  updateMode: 'patch',
  baseVersion: null,
  ...over,
});
const tool = (id: string, repair: string, state = 'ready', missing: string[] = []): ToolStatus => ({ id, name: id, state, folder: `/opt/${id}`, checked: 10, missing, damaged: [], repair });
const fine = () => [tool('office', 'office'), tool('java', 'installer'), tool('pdfa', 'installer'), tool('webview', 'installer')];

async function outcome(flow: (env: MaintenanceEnv) => Promise<void>, env: MaintenanceEnv): Promise<string> {
  try {
    await flow(env);
    return 'ok';
  } catch (reason) {
    return mappedMessage(reason, updateErrorMessages, CHECK_FAILED);
  }
}

describe('check for updates', () => {
  const cases: Array<{ name: string; script: Record<string, Answer[]>; commands: string[]; result: string; notice?: string; prepared?: boolean }> = [
    {
      name: 'nothing to do',
      script: { check_for_updates: [{ value: status() }], inspect_tool_files: [{ value: fine() }] },
      commands: ['check_for_updates', 'inspect_tool_files'],
      result: 'ok',
      notice: UP_TO_DATE,
      prepared: false,
    },
    {
      name: 'an update is downloaded and installed',
      script: { check_for_updates: [{ value: status({ available: true }) }], inspect_tool_files: [{ value: fine() }], download_app_update: [{ value: '/u/x.exe' }] },
      commands: ['check_for_updates', 'inspect_tool_files', 'download_app_update'],
      result: 'ok',
      notice: INSTALLING,
      prepared: true,
    },
    {
      name: 'a damaged installer tool without an update uses the repair download',
      script: {
        check_for_updates: [{ value: status() }],
        inspect_tool_files: [{ value: [tool('office', 'office'), tool('java', 'installer', 'missing', ['bin/java'])] }],
        repair_app_files: [{ value: '/u/full.exe' }],
      },
      commands: ['check_for_updates', 'inspect_tool_files', 'repair_app_files'],
      result: 'ok',
      notice: INSTALLING,
      prepared: true,
    },
    {
      name: 'a damaged installer tool with an update forces the full download',
      script: {
        check_for_updates: [{ value: status({ available: true }) }],
        inspect_tool_files: [{ value: [tool('office', 'office'), tool('pdfa', 'installer', 'damaged')] }],
        download_app_update: [{ value: '/u/full.exe' }],
      },
      commands: ['check_for_updates', 'inspect_tool_files', 'download_app_update'],
      result: 'ok',
      prepared: true,
    },
    {
      name: 'the damaged office tool is reinstalled and verified again',
      script: {
        check_for_updates: [{ value: status() }],
        inspect_tool_files: [{ value: [tool('office', 'office', 'damaged')] }, { value: fine() }],
        install_office_component: [{ value: { ready: true, version: '26.8.1' } }],
      },
      commands: ['check_for_updates', 'inspect_tool_files', 'install_office_component', 'inspect_tool_files'],
      result: 'ok',
      notice: UP_TO_DATE,
    },
    {
      name: 'the office tool still damaged after its install',
      script: {
        check_for_updates: [{ value: status() }],
        inspect_tool_files: [{ value: [tool('office', 'office', 'damaged')] }],
        install_office_component: [{ value: { ready: true, version: '26.8.1' } }],
      },
      commands: ['check_for_updates', 'inspect_tool_files', 'install_office_component', 'inspect_tool_files'],
      result: 'The download could not be verified. Please retry.',
    },
    {
      name: 'the office install fails with its code',
      script: { check_for_updates: [{ value: status() }], inspect_tool_files: [{ value: [tool('office', 'office', 'missing')] }], install_office_component: [{ error: 'COMPONENT_INSTALL_BUSY' }] },
      commands: ['check_for_updates', 'inspect_tool_files', 'install_office_component'],
      result: 'Close active conversions and retry tool setup.',
    },
    {
      name: 'the signature of the update feed is refused while the tools are fine',
      script: { check_for_updates: [{ error: 'UPDATE_SIGNATURE_INVALID' }], inspect_tool_files: [{ value: fine() }] },
      commands: ['check_for_updates', 'inspect_tool_files'],
      result: 'Update information could not be verified. Nothing was installed.',
    },
    {
      name: 'the tool check fails: its code has no message of its own',
      script: { check_for_updates: [{ value: status({ available: true }) }], inspect_tool_files: [{ error: 'COMPONENT_CHECK_FAILED' }] },
      commands: ['check_for_updates', 'inspect_tool_files'],
      result: CHECK_FAILED,
    },
    {
      name: 'a check that fails without a text counts as a connection error',
      script: { check_for_updates: [{ error: '' }], inspect_tool_files: [{ value: fine() }] },
      commands: ['check_for_updates', 'inspect_tool_files'],
      result: 'Unable to check updates. Check your connection and retry.',
    },
    {
      name: 'a download refused as not newer',
      script: { check_for_updates: [{ value: status({ available: true }) }], inspect_tool_files: [{ value: fine() }], download_app_update: [{ error: 'UPDATE_NOT_NEWER' }] },
      commands: ['check_for_updates', 'inspect_tool_files', 'download_app_update'],
      result: 'No newer update is available.',
      prepared: false,
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const s = scriptedEnv(c.script);
      expect(await outcome(checkFlow, s.env)).toBe(c.result);
      expect(s.names()).toEqual(c.commands);
      if (c.notice !== undefined) expect(s.shown.notice).toBe(c.notice);
      if (c.prepared !== undefined) expect(s.shown.prepared).toBe(c.prepared);
    });
  }

  it('passes forceFull only when an installer tool needs repair', async () => {
    for (const [tools, forceFull] of [
      [fine(), false],
      [[tool('office', 'office'), tool('webview', 'installer', 'missing')], true],
    ] as const) {
      const s = scriptedEnv({ check_for_updates: [{ value: status({ available: true }) }], inspect_tool_files: [{ value: tools }], download_app_update: [{ value: '/u/x' }] });
      await checkFlow(s.env);
      expect(s.calls.find((c) => c[0] === 'download_app_update')?.[1]).toEqual({ forceFull });
    }
  });

  it('tells the converters after a repaired office component, and not before it verifies', async () => {
    const ok = scriptedEnv({
      check_for_updates: [{ value: status() }],
      inspect_tool_files: [{ value: [tool('office', 'office', 'missing')] }, { value: fine() }],
      install_office_component: [{ value: { ready: true } }],
    });
    await checkFlow(ok.env);
    expect(ok.officeReadyCount()).toBe(1);
    const bad = scriptedEnv({
      check_for_updates: [{ value: status() }],
      inspect_tool_files: [{ value: [tool('office', 'office', 'missing')] }],
      install_office_component: [{ value: { ready: true } }],
    });
    await expect(checkFlow(bad.env)).rejects.toBe('COMPONENT_CHECKSUM_FAILED');
    expect(bad.officeReadyCount()).toBe(0);
  });

  it('clears what an earlier check showed before asking again', async () => {
    const s = scriptedEnv({ check_for_updates: [{ error: 'UPDATE_CONNECTION_ERROR' }], inspect_tool_files: [{ error: 'COMPONENT_CHECK_FAILED' }] });
    s.shown.update = status({ available: true });
    s.shown.tools = fine();
    s.shown.prepared = true;
    await expect(checkFlow(s.env)).rejects.toBe('COMPONENT_CHECK_FAILED');
    expect(s.shown).toMatchObject({ update: null, tools: null, prepared: false });
  });

  it('defers the update when the user keeps a document open, and ignores a failed deferral', async () => {
    for (const defer of [{ value: null }, { error: 'UPDATE_STORAGE_ERROR' }]) {
      const s = scriptedEnv({ check_for_updates: [{ value: status({ available: true }) }], inspect_tool_files: [{ value: fine() }], download_app_update: [{ value: '/u/x' }], defer_app_update: [defer] }, false);
      await checkFlow(s.env);
      expect(s.names().at(-1)).toBe('defer_app_update');
      expect(s.shown.notice).toBe(UPDATE_PAUSED);
      expect(s.shown.prepared).toBe(true);
      expect(s.log.slice(-2)).toEqual(['status:Preparing to restart…', 'install']);
    }
  });
});

describe('resume', () => {
  it('shows the notice and goes straight to the install step when prepared', async () => {
    const s = scriptedEnv({ resume_app_update: [{ value: { prepared: true, notice: 'Continuing with Patch.', update: status({ available: true }) } }] });
    await resumeFlow(s.env);
    expect(s.log).toEqual(['status:Continuing update…', 'status:Preparing to restart…', 'install']);
    expect(s.shown.prepared).toBe(true);
    expect(s.shown.update?.latestVersion).toBe('1.0.5');
    expect(s.shown.notice).toBe(INSTALLING);
  });

  it('shows a finished update without installing anything', async () => {
    const s = scriptedEnv({ resume_app_update: [{ value: { prepared: false, notice: 'Update completed.', update: null } }] });
    await resumeFlow(s.env);
    expect(s.log).not.toContain('install');
    expect(s.shown.notice).toBe('Update completed.');
    expect(s.shown.prepared).toBe(false);
  });
});

describe('texts', () => {
  it('maps codes, and falls back for unknown codes and sentences alike', () => {
    const table: Array<[unknown, string]> = [
      ['UPDATE_FULL_RETRY_REQUIRED', 'Full update did not finish. Check for Updates to retry.'],
      ['PATCH_BASE_MISMATCH', 'The installed base has changed. Check for Updates to use Full update.'],
      [' UPDATE_INSTALL_CANCELLED ', 'The system did not approve installation. Your documents are still open. Retry when ready.'],
      ['UPDATE_BUSY', 'fallback'],
      ['PROTECTED_STORAGE_ERROR', 'fallback'],
      ['Command x not found', 'fallback'],
      [new Error('UPDATE_NOT_NEWER'), 'No newer update is available.'],
      ['toString', 'fallback'],
    ];
    for (const [reason, expected] of table) expect(mappedMessage(reason, updateErrorMessages, 'fallback')).toBe(expected);
  });

  it('names the route and the component phases', () => {
    expect(['patch', 'fullThenPatch', 'fullUpdate', 'other'].map(routeStatus)).toEqual([
      'Downloading and verifying Patch…',
      'Preparing Full update, then Patch…',
      'Downloading and verifying Full update…',
      'Downloading and verifying Full update…',
    ]);
    expect(['ready', 'verifying', 'installing', 'downloading', 'checking'].map(officePhaseStatus)).toEqual([
      'Verifying document conversion tools…',
      'Verifying document conversion tools…',
      'Installing document conversion tools…',
      'Downloading document conversion tools…',
      'Downloading document conversion tools…',
    ]);
  });
});
