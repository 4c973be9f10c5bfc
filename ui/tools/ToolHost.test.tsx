// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createRef, forwardRef, useImperativeHandle, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { Combine, FileArchive, FileText, Images, Lock, Scissors, Shrink } from 'lucide-react';
import type { ShellFileDrop } from '../foundation/bridge';
import type { ToolEntry } from '../foundation/toolEntry';
import type { ToolHostApi, ToolHostProps } from '../foundation/toolHost';
import type { ToolScreen, ToolScreenApi, ToolScreenProps } from '../foundation/toolScreen';
import { ToolHost } from './ToolHost';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// What the fake screens saw and were asked to do.
const seen: Record<string, ToolScreenProps[]> = {};
const actions: string[] = [];
const mounts: string[] = [];
let screenProps: Record<string, ToolScreenProps> = {};

function fakeScreen(id: string, withFiles = true): ToolScreen {
  return forwardRef<ToolScreenApi, ToolScreenProps>(function Fake(props, ref) {
    const [clicks, setClicks] = useState(0);
    (seen[id] ??= []).push(props);
    screenProps[id] = props;
    useState(() => mounts.push(id));
    useImperativeHandle(ref, () => ({
      save: () => actions.push(`${id}:save`),
      pick: () => actions.push(`${id}:pick`),
      paths: (list: string[]) => actions.push(`${id}:paths:${list.join(',')}`),
      ...(withFiles ? { files: (list: File[]) => actions.push(`${id}:files:${list.map((f) => f.name).join(',')}`) } : {}),
    }));
    return (
      <button type="button" className={`fake-${id}`} onClick={() => setClicks(clicks + 1)}>
        {`${id} ${clicks}`}
      </button>
    );
  }) as ToolScreen;
}

const TOOLS: ToolEntry[] = [
  { id: 'merge', label: 'Merge', icon: Combine, opens: { kind: 'screen', screen: fakeScreen('merge') }, needsDocument: false, hostNav: true },
  { id: 'split', label: 'Split', icon: Scissors, opens: { kind: 'screen', screen: fakeScreen('split', false) }, needsDocument: false, hostNav: true },
  { id: 'compress', label: 'Compress PDF', icon: Shrink, opens: { kind: 'screen', screen: fakeScreen('compress') }, needsDocument: false, hostNav: true },
  { id: 'lock', label: 'Lock PDF', icon: Lock, opens: { kind: 'screen', screen: fakeScreen('lock') }, needsDocument: false, hostNav: true },
  { id: 'zipFile', label: 'ZipFile', icon: FileArchive, opens: { kind: 'screen', screen: fakeScreen('zipFile') }, needsDocument: false, hostNav: true },
  { id: 'jpgToPdf', label: 'JPG / PNG to PDF', icon: Images, opens: { kind: 'screen', screen: fakeScreen('jpgToPdf') }, needsDocument: false, converter: 'to' },
  { id: 'pdfToWord', label: 'PDF to Word', icon: FileText, opens: { kind: 'screen', screen: fakeScreen('pdfToWord') }, needsDocument: false, converter: 'from' },
  { id: 'packZip', label: 'ZipFile', icon: FileArchive, opens: { kind: 'ribbon', tab: 'Files & Mail' }, needsDocument: false },
];

let container: HTMLDivElement;
let root: Root;
let dropHandler: ((drop: ShellFileDrop) => void) | null;
const busyReports: boolean[] = [];
const announced: string[] = [];
const api = createRef<ToolHostApi>();
const source = { id: 'file:/d/a.pdf', name: 'a.pdf', path: '/d/a.pdf', bytes: new Uint8Array([1]), rotation: 0 as const, modified: false };

function render(props: Partial<ToolHostProps>) {
  const full: ToolHostProps = {
    shown: true,
    initialTool: 'Merge',
    source: null,
    openCount: 1,
    tools: TOOLS,
    onBusyChange: (busy) => busyReports.push(busy),
    onBack: () => actions.push('back'),
    onHome: () => actions.push('home'),
    onSettings: () => actions.push('settings'),
    onSaved: () => {},
    onMail: () => {},
    announce: (text) => announced.push(text),
    ...props,
  };
  act(() => root.render(<ToolHost ref={api} {...full} />));
}

const $ = (selector: string) => container.querySelector<HTMLElement>(selector);
const navButton = (label: string) => Array.from(container.querySelectorAll<HTMLButtonElement>('.zarvo-tools-nav > button')).find((b) => b.textContent === label)!;
const click = (el: Element | null) => act(() => (el as HTMLElement).click());
const slot = (id: string) => $(`[data-tool-screen="${id}"]`);

beforeEach(async () => {
  // Each test starts from a fresh host and a fresh record of what the screens saw.
  for (const key of Object.keys(seen)) delete seen[key];
  actions.length = 0;
  mounts.length = 0;
  busyReports.length = 0;
  announced.length = 0;
  screenProps = {};
  dropHandler = null;
  (window as { __ZARVO_SHELL__?: unknown }).__ZARVO_SHELL__ = {
    invoke: async () => null,
    listen: async () => () => {},
    onFileDrop(handler: (drop: ShellFileDrop) => void) {
      dropHandler = handler;
      return () => {
        if (dropHandler === handler) dropHandler = null;
      };
    },
  };
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  document.body.replaceChildren();
});

describe('ToolHost navigation and screens', () => {
  it('opens on the initial tool, keeps visited screens mounted with their state, and mounts the ZIP tool only while shown', () => {
    // Hidden first, as the main window starts it: showing it on Split mounts Split alone.
    render({ shown: false, initialTool: 'Merge', openCount: 0 });
    render({ initialTool: 'Split', source });
    expect(slot('split')?.hidden).toBe(false);
    expect(slot('merge')).toBeNull();
    click($('.fake-split'));
    expect($('.fake-split')?.textContent).toBe('split 1');

    click(navButton('Merge'));
    expect(slot('split')?.hidden).toBe(true);
    expect(slot('merge')?.hidden).toBe(false);
    expect(screenProps.split.active).toBe(false);
    expect(screenProps.merge.active).toBe(true);

    click(navButton('ZipFile'));
    expect(slot('zipFile')).not.toBeNull();
    click(navButton('Split'));
    expect(slot('zipFile')).toBeNull();
    expect($('.fake-split')?.textContent).toBe('split 1');
    expect(mounts).toEqual(['split', 'merge', 'zipFile']);
    expect(navButton('Split').className).toBe('selected');
  });

  it('switches to the initial tool of every new hand-over and gives Merge the token only when it was opened on Merge', () => {
    render({ initialTool: 'Split', source, openCount: 1 });
    click(navButton('Merge'));
    expect(screenProps.merge.openToken).toBe(0);
    expect(screenProps.split.openToken).toBe(1);
    render({ initialTool: 'Merge', source, openCount: 2 });
    expect(screenProps.merge.openToken).toBe(2);
    expect(screenProps.merge.active).toBe(true);
    render({ initialTool: 'Compress PDF', source, openCount: 3 });
    expect(screenProps.compress.active).toBe(true);
    expect(screenProps.merge.active).toBe(false);
    expect(screenProps.merge.openToken).toBe(2);
    // No screen ever rendered active with a token of a hand-over made for another tool.
    expect(seen.split.some((p) => p.active && p.openToken !== 1)).toBe(false);
  });

  it('the converter menu lists both groups, marks converters as selected and closes on a choice, Escape and a press outside', () => {
    render({ initialTool: 'Merge' });
    const converter = () => $('.converter-button')!;
    click(converter());
    const groups = Array.from(container.querySelectorAll('.converter-group')).map((g) => g.getAttribute('aria-label'));
    expect(groups).toEqual(['Convert to PDF', 'Convert from PDF']);
    expect(Array.from(container.querySelectorAll('.converter-menu button')).map((b) => b.textContent)).toEqual(['JPG / PNG to PDF', 'PDF to Word']);
    click(container.querySelectorAll('.converter-menu button')[0]);
    expect($('.converter-menu')).toBeNull();
    expect(converter().classList.contains('selected')).toBe(true);
    expect(screenProps.jpgToPdf.active).toBe(true);

    click(converter());
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect($('.converter-menu')).toBeNull();
    click(converter());
    act(() => {
      document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    });
    expect($('.converter-menu')).toBeNull();
    click(navButton('Merge'));
    expect(converter().classList.contains('selected')).toBe(false);
  });
});

describe('ToolHost busy flag, keys and drops', () => {
  it('one busy flag: reported to the main window, refuses a second start, disables navigation and gates Ctrl+S / Ctrl+O', () => {
    render({ initialTool: 'Compress PDF' });
    let first = false;
    let second = true;
    act(() => {
      first = screenProps.compress.beginWork();
      second = screenProps.compress.beginWork();
    });
    expect([first, second]).toEqual([true, false]);
    expect(busyReports[busyReports.length - 1]).toBe(true);
    expect(api.current!.isBusy()).toBe(true);
    expect(screenProps.compress.busy).toBe(true);
    expect(navButton('Merge').disabled).toBe(true);
    expect($('.converter-button')!.hasAttribute('disabled')).toBe(true);
    click(navButton('Merge'));
    expect(screenProps.compress.active).toBe(true);

    act(() => screenProps.compress.endWork());
    expect(busyReports[busyReports.length - 1]).toBe(false);
    expect(api.current!.isBusy()).toBe(false);
    act(() => {
      api.current!.save();
      api.current!.pick();
    });
    expect(actions).toEqual(['compress:save', 'compress:pick']);
  });

  it('shell drops highlight the host, go to the active screen, and are ignored under a dialog or refused while busy', () => {
    render({ initialTool: 'Split' });
    // As the desktop shell sends them: the paths come with the drop only.
    const drop = (type: ShellFileDrop['type'], paths: string[] = []) =>
      act(() => dropHandler!(type === 'drop' ? { type, paths, position: { x: 0, y: 0 } } : type === 'leave' ? { type } : { type, position: { x: 0, y: 0 } }));
    drop('enter');
    expect($('.merge-workspace')!.classList.contains('drop-over')).toBe(true);
    drop('leave');
    expect($('.merge-workspace')!.classList.contains('drop-over')).toBe(false);
    expect(actions).toEqual([]);
    drop('enter');
    drop('over');
    expect($('.merge-workspace')!.classList.contains('drop-over')).toBe(true);
    drop('drop', ['/x/a.pdf', '/x/b.pdf']);
    expect($('.merge-workspace')!.classList.contains('drop-over')).toBe(false);
    expect(actions).toEqual(['split:paths:/x/a.pdf,/x/b.pdf']);

    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop';
    document.body.appendChild(backdrop);
    drop('drop', ['/x/c.pdf']);
    backdrop.remove();
    expect(actions).toHaveLength(1);

    act(() => void screenProps.split.beginWork());
    drop('drop', ['/x/d.pdf']);
    expect(actions).toHaveLength(1);
    expect(announced).toEqual(['Please wait for the current operation to finish.']);

    // Hidden, the host listens no more.
    act(() => screenProps.split.endWork());
    render({ shown: false, initialTool: 'Split' });
    expect(dropHandler).toBeNull();
  });

  it('file objects dropped outside the shell go to the active screen that takes them', () => {
    delete (window as { __ZARVO_SHELL__?: unknown }).__ZARVO_SHELL__;
    render({ initialTool: 'Merge' });
    const file = new File(['%PDF-'], 'x.pdf', { type: 'application/pdf' });
    const dropFiles = () => {
      const event = new Event('drop', { bubbles: true, cancelable: true }) as Event & { dataTransfer: unknown };
      event.dataTransfer = { types: ['Files'], files: [file] };
      act(() => void $('.tool-screen:not([hidden])')!.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(dropFiles()).toBe(true);
    click(navButton('Split'));
    dropFiles();
    expect(actions).toEqual(['merge:files:x.pdf']);
  });
});
