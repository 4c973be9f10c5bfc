// The tools host: the screen that replaces the workspace while a page tool is open. Its navigation
// bar offers the tools of the catalogue and the "Converter" menu; each tool's screen is mounted on
// first use and then kept mounted (only hidden while another tool is shown), so it keeps its files
// and settings; the ZIP tool exists only while it is shown. The host owns one busy flag for all
// screens and reports it to the main window, runs the active screen's save and pick for Ctrl+S and
// Ctrl+O, and hands dropped files to the active screen.

import { forwardRef, Suspense, useCallback, useEffect, useImperativeHandle, useRef, useState, type DragEvent } from 'react';
import { House, Settings } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import { inShell, onFileDrop, type ShellFileDrop } from '../foundation/bridge';
import { ToolBackButton, ToolBackContext } from '../foundation/ToolBackButton';
import type { ToolEntry } from '../foundation/toolEntry';
import type { ToolHostApi, ToolHostProps } from '../foundation/toolHost';
import type { ToolScreenApi } from '../foundation/toolScreen';
import { ConverterMenu } from './ConverterMenu';
import './toolHost.css';

export type { ToolHostApi, ToolHostProps };

/** The tool whose list belongs to the host: it takes the current document only when the tools screen opens on it. */
const MERGE_ID = 'merge';
/** The tool that exists only while it is shown. */
const ZIP_ID = 'zipFile';

const BUSY_TEXT = 'Please wait for the current operation to finish.';

function modalOpen(): boolean {
  return document.querySelector('.modal-backdrop') !== null;
}

/** The screen entries of the catalogue (each label once). */
export function screenEntries(tools: readonly ToolEntry[]): ToolEntry[] {
  const seen = new Set<string>();
  return tools.filter((tool) => {
    if (tool.opens.kind !== 'screen' || seen.has(tool.label)) return false;
    seen.add(tool.label);
    return true;
  });
}

export const ToolHost = forwardRef<ToolHostApi, ToolHostProps>(function ToolHost(props, ref) {
  const { t, tr } = useTranslation();
  const screens = screenEntries(props.tools);
  const initialId = screens.find((tool) => tool.label === props.initialTool)?.id ?? screens[0]?.id ?? '';

  const [current, setCurrent] = useState(initialId);
  const currentRef = useRef(current);
  currentRef.current = current;
  const [visited, setVisited] = useState<readonly string[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);
  const [dropOver, setDropOver] = useState(false);
  // The open token the merge list takes the current document with: it moves only when the tools
  // screen opens on Merge, so opening on another tool marks that token as handled for the list.
  const [mergeToken, setMergeToken] = useState(0);
  const [handledOpen, setHandledOpen] = useState(0);

  // A new hand-over switches to the initial tool before anything renders with the old one.
  let shownId = current;
  if (props.shown && handledOpen !== props.openCount) {
    shownId = initialId;
    setHandledOpen(props.openCount);
    setCurrent(initialId);
    setMenuOpen(false);
    if (initialId === MERGE_ID) setMergeToken(props.openCount);
  }
  if (props.shown && shownId && !visited.includes(shownId)) setVisited([...visited, shownId]);

  // ---- the one busy flag ---------------------------------------------------------------------
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const onBusyChange = useRef(props.onBusyChange);
  onBusyChange.current = props.onBusyChange;
  const setHostBusy = (next: boolean) => {
    busyRef.current = next;
    setBusy(next);
    onBusyChange.current(next);
  };
  const beginWork = useCallback(() => {
    if (busyRef.current) return false;
    setHostBusy(true);
    return true;
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  const endWork = useCallback(() => setHostBusy(false), []); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    onBusyChange.current(busyRef.current);
  }, [props.openCount]);

  // ---- the screens' operations ---------------------------------------------------------------
  const apis = useRef(new Map<string, ToolScreenApi>());
  const refSetters = useRef(new Map<string, (api: ToolScreenApi | null) => void>());
  const refFor = (id: string) => {
    let setter = refSetters.current.get(id);
    if (!setter) {
      setter = (api) => {
        if (api) apis.current.set(id, api);
        else apis.current.delete(id);
      };
      refSetters.current.set(id, setter);
    }
    return setter;
  };
  const activeApi = () => apis.current.get(currentRef.current);

  useImperativeHandle(
    ref,
    () => ({
      isBusy: () => busyRef.current,
      save: () => activeApi()?.save(),
      pick: () => activeApi()?.pick(),
    }),
    [],
  );

  const choose = (id: string) => {
    if (busyRef.current) return;
    setMenuOpen(false);
    setCurrent(id);
  };

  // ---- drops -------------------------------------------------------------------------------
  const takePaths = (paths: string[]) => {
    if (paths.length === 0) return;
    if (busyRef.current) {
      props.announce(BUSY_TEXT);
      return;
    }
    activeApi()?.paths(paths);
  };
  const takePathsRef = useRef(takePaths);
  takePathsRef.current = takePaths;

  // The desktop shell reports files dragged over the window, and their paths when they are dropped.
  useEffect(() => {
    if (!props.shown) return;
    const off = onFileDrop((drop: ShellFileDrop) => {
      if (modalOpen()) {
        setDropOver(false);
        return;
      }
      if (drop.type === 'enter' || drop.type === 'over') {
        setDropOver(true);
        return;
      }
      setDropOver(false);
      if (drop.type === 'drop') takePathsRef.current(drop.paths ?? []);
    });
    const onBlur = () => setDropOver(false);
    window.addEventListener('blur', onBlur);
    return () => {
      off();
      window.removeEventListener('blur', onBlur);
      setDropOver(false);
    };
  }, [props.shown]);

  // Outside the shell, files dropped on the page arrive as file objects.
  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes('Files');
  const onDragOver = (e: DragEvent) => {
    if (!hasFiles(e) || inShell()) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    if (!modalOpen()) setDropOver(true);
  };
  const onDragLeave = (e: DragEvent) => {
    const next = e.relatedTarget as Node | null;
    if (!inShell() && (!next || !(e.currentTarget as Node).contains(next))) setDropOver(false);
  };
  const onDrop = (e: DragEvent) => {
    if (!hasFiles(e) || inShell()) return;
    e.preventDefault();
    setDropOver(false);
    if (modalOpen()) return;
    const files = Array.from(e.dataTransfer.files);
    if (files.length === 0) return;
    if (busyRef.current) {
      props.announce(BUSY_TEXT);
      return;
    }
    activeApi()?.files?.(files);
  };

  // ---- rendering ---------------------------------------------------------------------------
  const navTools = props.tools.filter((tool) => tool.hostNav && tool.opens.kind === 'screen');
  const currentEntry = screens.find((tool) => tool.id === current);

  return (
    <ToolBackContext.Provider value={{ back: props.onBack, enabled: props.source !== null, busy }}>
      <section
        className={dropOver ? 'merge-workspace drop-over' : 'merge-workspace'}
        hidden={!props.shown}
        aria-label={t(currentEntry?.label ?? props.initialTool)}
        data-tool={current}
        data-busy={busy ? 'true' : undefined}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        {tr(
          <nav className="zarvo-tools-nav" aria-label="Tools">
            <button type="button" title="Home" aria-label="Home" disabled={busy} onClick={props.onHome}>
              <House size={18} />
            </button>
            {navTools.map((tool) => (
              <button key={tool.id} type="button" className={tool.id === current ? 'selected' : undefined} aria-current={tool.id === current ? 'page' : undefined} disabled={busy} onClick={() => choose(tool.id)}>
                {tool.label}
              </button>
            ))}
            <ConverterMenu tools={props.tools} current={current} open={menuOpen} busy={busy} onOpen={setMenuOpen} onChoose={choose} />
            <button type="button" className="zarvo-settings" title="Settings" aria-label="Settings" disabled={busy} onClick={props.onSettings}>
              <Settings size={18} />
            </button>
          </nav>,
        )}
        {screens.map((tool) => {
          const shownHere = tool.id === shownId;
          // A screen is mounted once it has been shown, and stays; the ZIP tool only while shown.
          const mounted = tool.id === ZIP_ID ? shownHere && props.shown : (shownHere && props.shown) || visited.includes(tool.id);
          if (!mounted) return null;
          const Screen = tool.opens.kind === 'screen' ? tool.opens.screen : null;
          return (
            <div key={tool.id} className="tool-screen" hidden={!shownHere} data-tool-screen={tool.id}>
              {Screen && (
                <Suspense fallback={null}>
                  <Screen
                    ref={refFor(tool.id)}
                    active={props.shown && shownHere}
                    source={props.source}
                    openToken={tool.id === MERGE_ID ? mergeToken : props.openCount}
                    busy={busy}
                    beginWork={beginWork}
                    endWork={endWork}
                    onSaved={props.onSaved}
                    announce={props.announce}
                    onMail={props.onMail}
                  />
                </Suspense>
              )}
            </div>
          );
        })}
      </section>
    </ToolBackContext.Provider>
  );
});
