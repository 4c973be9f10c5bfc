// The maintenance panel's flows without the screen: resuming a pending update, checking for
// updates and tool files (with the office component repaired on the way), and the install step.
// The panel gives each flow the commands and the setters of what it shows.

import type { MaintenanceProgress, ResumeResult, ToolStatus, UpdateStatus } from './updateTypes';

export interface MaintenanceEnv {
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  setStatus(text: string): void;
  setProgress(progress: MaintenanceProgress | null): void;
  showUpdate(update: UpdateStatus | null): void;
  showTools(tools: ToolStatus[] | null): void;
  setPrepared(prepared: boolean): void;
  setNotice(text: string): void;
  /** The main window's install routine: false when the user kept a document open. */
  installUpdate(): Promise<boolean>;
  /** Tells the converters that the office component has been installed and verified. */
  officeReady(): void;
}

/** The general messages of the flows, shown for failures that have no message of their own. */
export const RESUME_FAILED = 'Unable to continue the update. Check for Updates to retry.';
export const CHECK_FAILED = 'Unable to finish the update. Please retry.';
export const INSTALL_FAILED = 'Unable to start installation. Your documents are still open.';

export const UP_TO_DATE = 'Zarvo PDF and your available tools are up to date.';
export const UPDATE_PAUSED = 'Update paused. Your documents are still open. Press Update now when ready.';
export const INSTALLING = 'Installing update. Zarvo PDF will reopen automatically.';

export const COMPONENT_NAME = 'Document conversion tools';
export const SETTING_UP_OFFICE = 'Setting up document conversion tools…';
export const VERIFYING_OFFICE = 'Verifying document conversion tools…';

/** The status text for a phase of the office component's setup. */
export function officePhaseStatus(phase: string): string {
  if (phase === 'ready' || phase === 'verifying') return VERIFYING_OFFICE;
  if (phase === 'installing') return 'Installing document conversion tools…';
  return 'Downloading document conversion tools…';
}

/** The status text when the back-end reports the route of a download. */
export function routeStatus(mode: string): string {
  if (mode === 'patch') return 'Downloading and verifying Patch…';
  if (mode === 'fullThenPatch') return 'Preparing Full update, then Patch…';
  return 'Downloading and verifying Full update…';
}

const notReady = (tool: ToolStatus) => tool.state !== 'ready';

/** Hands over to the main window's install routine; a kept document defers the update. */
export async function installStep(env: MaintenanceEnv): Promise<void> {
  env.setStatus('Preparing to restart…');
  const closed = await env.installUpdate();
  if (!closed) {
    try {
      await env.invoke('defer_app_update');
    } catch {
      // The update stays prepared either way; the user presses Update now again.
    }
    env.setNotice(UPDATE_PAUSED);
    return;
  }
  env.setNotice(INSTALLING);
}

/** Continues an update that was pending at start. */
export async function resumeFlow(env: MaintenanceEnv): Promise<void> {
  env.setStatus('Continuing update…');
  const result = await env.invoke<ResumeResult>('resume_app_update');
  env.showUpdate(result?.update ?? null);
  env.setNotice(typeof result?.notice === 'string' ? result.notice : '');
  if (result?.prepared) {
    env.setPrepared(true);
    await installStep(env);
  }
}

/**
 * Checks for an update and the tool files together, repairs the office component when it is
 * damaged, then downloads an update (or the installer for a damaged tool) and installs it.
 */
export async function checkFlow(env: MaintenanceEnv): Promise<void> {
  env.setPrepared(false);
  env.showUpdate(null);
  env.showTools(null);
  env.setStatus('Checking app and tool files…');
  const [check, inspect] = await Promise.allSettled([env.invoke<UpdateStatus>('check_for_updates'), env.invoke<ToolStatus[]>('inspect_tool_files')]);
  const update = check.status === 'fulfilled' ? check.value : null;
  let tools = inspect.status === 'fulfilled' && Array.isArray(inspect.value) ? inspect.value : null;
  if (update) env.showUpdate(update);
  if (tools) env.showTools(tools);

  if (tools && tools.some((t) => t.repair === 'office' && notReady(t))) {
    env.setStatus(SETTING_UP_OFFICE);
    env.setProgress(null);
    await env.invoke('install_office_component');
    env.setStatus(VERIFYING_OFFICE);
    const again = await env.invoke<ToolStatus[]>('inspect_tool_files');
    if (!Array.isArray(again)) throw 'COMPONENT_CHECK_FAILED';
    tools = again;
    env.showTools(tools);
    if (tools.some((t) => t.repair === 'office' && notReady(t))) throw 'COMPONENT_CHECKSUM_FAILED';
    env.officeReady();
  }

  if (!tools) throw 'COMPONENT_CHECK_FAILED';
  if (!update) throw check.status === 'rejected' && check.reason ? check.reason : 'UPDATE_CONNECTION_ERROR';

  const installerRepair = tools.some((t) => t.repair === 'installer' && notReady(t));
  if (!update.available && !installerRepair) {
    env.setNotice(UP_TO_DATE);
    return;
  }
  env.setStatus('Downloading and verifying update…');
  env.setProgress(null);
  if (installerRepair && !update.available) await env.invoke('repair_app_files');
  else await env.invoke('download_app_update', { forceFull: installerRepair });
  env.setPrepared(true);
  await installStep(env);
}
