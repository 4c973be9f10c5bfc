// The tools host: the screen that replaces the workspace while a page tool is open.

import { useEffect, useImperativeHandle, forwardRef } from 'react';
import { House, Settings } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import { ToolBackButton, ToolBackContext } from '../app/ToolBackButton';
import type { ToolSource } from '../app/documentTypes';

export interface ToolHostApi {
  isBusy: () => boolean;
  save: () => void;
  pick: () => void;
}

export interface ToolHostProps {
  shown: boolean;
  initialTool: string;
  source: ToolSource | null;
  openCount: number;
  onBusyChange: (busy: boolean) => void;
  onBack: () => void;
  onHome: () => void;
  onSettings: () => void;
  announce: (text: string) => void;
}

/** The tool host as far as its screens exist: its frame, the way back, and the tool's placeholder. */
export const ToolHost = forwardRef<ToolHostApi, ToolHostProps>(function ToolHost(props, ref) {
  const { tr } = useTranslation();
  useImperativeHandle(ref, () => ({ isBusy: () => false, save: () => {}, pick: () => {} }), []);
  useEffect(() => props.onBusyChange(false), [props.openCount]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <ToolBackContext.Provider value={{ back: props.onBack, enabled: props.source !== null, busy: false }}>
      {tr(
        <section className="merge-workspace" hidden={!props.shown} aria-label={props.initialTool}>
          <nav className="zarvo-tools-nav">
            <button type="button" title="Home" aria-label="Home" onClick={props.onHome}>
              <House size={18} />
            </button>
            <button type="button" className="selected">
              {props.initialTool}
            </button>
            <button type="button" className="zarvo-settings" title="Settings" aria-label="Settings" onClick={props.onSettings}>
              <Settings size={18} />
            </button>
          </nav>
          <div className="tool-back-section">
            <ToolBackButton />
            {props.source && userText(props.source.name, 'tool-source-name')}
          </div>
          <div className="zarvo-tool-placeholder">This tool will be developed next.</div>
        </section>,
      )}
    </ToolBackContext.Provider>
  );
});
