// The tools host: the screen that replaces the workspace while a page tool is open. It shows the
// catalogue's screen of the chosen tool, or the placeholder while that screen does not exist yet,
// and passes the main window's Ctrl+S and Ctrl+O to the tool's save and pick.

import { forwardRef, Suspense, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { House, Settings } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import { ToolBackButton, ToolBackContext } from '../foundation/ToolBackButton';
import type { ToolHostApi, ToolHostProps } from '../foundation/toolHost';
import type { ToolScreenApi } from '../foundation/toolScreen';

export type { ToolHostApi, ToolHostProps };

export const ToolHost = forwardRef<ToolHostApi, ToolHostProps>(function ToolHost(props, ref) {
  const { tr } = useTranslation();
  const entry = props.tools.find((tool) => tool.label === props.initialTool && tool.opens.kind === 'screen');
  const Screen = entry?.opens.kind === 'screen' ? entry.opens.screen : null;
  const screenApi = useRef<ToolScreenApi>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const onBusyChange = useRef(props.onBusyChange);
  onBusyChange.current = props.onBusyChange;

  const setHostBusy = (next: boolean) => {
    busyRef.current = next;
    setBusy(next);
    onBusyChange.current(next);
  };
  const beginWork = () => {
    if (busyRef.current) return false;
    setHostBusy(true);
    return true;
  };
  const endWork = () => setHostBusy(false);

  useImperativeHandle(
    ref,
    () => ({ isBusy: () => busyRef.current, save: () => screenApi.current?.save(), pick: () => screenApi.current?.pick() }),
    [],
  );
  useEffect(() => onBusyChange.current(busyRef.current), [props.openCount]);

  return (
    <ToolBackContext.Provider value={{ back: props.onBack, enabled: props.source !== null, busy }}>
      {tr(
        <section className="merge-workspace" hidden={!props.shown} aria-label={props.initialTool}>
          <nav className="zarvo-tools-nav">
            <button type="button" title="Home" aria-label="Home" disabled={busy} onClick={props.onHome}>
              <House size={18} />
            </button>
            <button type="button" className="selected" disabled={busy}>
              {props.initialTool}
            </button>
            <button type="button" className="zarvo-settings" title="Settings" aria-label="Settings" disabled={busy} onClick={props.onSettings}>
              <Settings size={18} />
            </button>
          </nav>
          {Screen ? (
            <Suspense fallback={null}>
              <Screen
                ref={screenApi}
                active={props.shown}
                source={props.source}
                openToken={props.openCount}
                busy={busy}
                beginWork={beginWork}
                endWork={endWork}
                onSaved={props.onSaved}
                announce={props.announce}
                onMail={props.onMail}
              />
            </Suspense>
          ) : (
            <>
              <div className="tool-back-section">
                <ToolBackButton />
                {props.source && userText(props.source.name, 'tool-source-name')}
              </div>
              <div className="zarvo-tool-placeholder">This tool will be developed next.</div>
            </>
          )}
        </section>,
      )}
    </ToolBackContext.Provider>
  );
});
