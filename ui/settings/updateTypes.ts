// The records the update, tool-file and component commands answer, as the page reads them.

export type UpdateMode = 'fullUpdate' | 'patch' | 'fullThenPatch';

/** The answer of `check_for_updates`. */
export interface UpdateStatus {
  currentVersion: string;
  latestVersion: string;
  available: boolean;
  notes: string;
  downloadBytes: number;
  updateMode: UpdateMode | string;
  baseVersion: string | null;
}

/** The answer of `resume_app_update`. */
export interface ResumeResult {
  prepared: boolean;
  notice: string;
  update: UpdateStatus | null;
}

/** One tool of the answer of `inspect_tool_files`. */
export interface ToolStatus {
  id: string;
  name: string;
  state: 'ready' | 'damaged' | 'missing' | string;
  folder: string;
  checked: number;
  missing: string[];
  damaged: string[];
  repair: 'office' | 'installer' | string;
}

/** The payload of "office-component-progress" and the component dialog's progress. */
export interface ComponentProgress {
  phase: 'checking' | 'downloading' | 'verifying' | 'installing' | 'ready' | string;
  downloaded: number;
  total: number | null;
}

/** The answer of `office_component_status` and `install_office_component`. */
export interface ComponentStatus {
  ready: boolean;
  version: string;
}

/** A progress line of the maintenance panel. */
export interface MaintenanceProgress {
  name: string;
  done: number;
  total: number;
}
