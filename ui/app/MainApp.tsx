// The document workspace of window "main": the composition of its parts. Tabs and session
// (useTabs, useSession), opening (useOpening, useFileDrops), document changes and page operations
// (useDocumentChanges, usePageOperations, useSaving), closing (useCloseRoutine), shortcuts
// (useShortcuts), the operation lock (useOperationLock), tool routing (useToolRouting) and the
// services that the screens' hooks receive (useWindowServices) each live in their own module.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { DocumentContextValue } from '../foundation/documentTypes';
import { DocumentContext } from '../foundation/documentTypes';
import { CloseAllDialog, DocumentPropertiesDialog, GoToPageDialog, SaveChangesDialog } from '../foundation/dialogs';
import type { SettingsSection } from '../foundation/mainWindow';
import { isPinned } from '../foundation/recentFiles';
import { fileNameOf, isWindowsPlatform } from '../foundation/paths';
import type { RibbonTab } from '../foundation/ribbonTabs';
import type { PageLayout, ZoomMode } from '../foundation/storage';
import { Toast } from '../foundation/Toast';
import { useTranslation } from '../i18n/LanguageProvider';
import { AnnotationRibbonContext } from '../annotations/editor/editorContext';
import { useAnnotationEditor } from '../annotations/editor/useAnnotationEditor';
import { ANNOTATION_LAYERS } from '../annotations/editor/annotationLayers';
import { WINDOW_HOOKS } from '../catalogue/windowHooks';
import { SettingsDialog } from '../settings/SettingsDialog';
import { ToolHost } from '../tools/ToolHost';
import { Workspace } from '../viewer/Workspace';
import { viewerControls } from '../viewer/viewerControls';
import { DropOverlay } from './DropOverlay';
import { fileMenuItems as buildFileMenuItems } from './file-menu/fileMenuItems';
import { FilesDialogHost } from './home/FilesDialog';
import { HomePage } from './home/HomePage';
import { MenuBar } from './MenuBar';
import { Ribbon } from './ribbon/Ribbon';
import { TabContextMenu, TabStrip, moveTab } from './TabStrip';
import { useCloseRoutine } from './useCloseRoutine';
import { failureText, useDocumentChanges } from './useDocumentChanges';
import { useFileDrops } from './useFileDrops';
import { useLatest } from './useLatest';
import { useOpening } from './useOpening';
import { useOperationLock } from './useOperationLock';
import { usePageOperations } from './usePageOperations';
import { usePreferences } from './usePreferences';
import { useSystemFonts } from './useSystemFonts';
import { useRecentFiles } from './useRecentFiles';
import { useSaving } from './useSaving';
import { useSession, useStartup } from './useSession';
import { useShortcuts } from './useShortcuts';
import { useTabs } from './useTabs';
import { useToolRouting } from './useToolRouting';
import { useWindowServices } from './useWindowServices';

export const APP_VERSION_TEXT = `v${__APP_VERSION__}`;

export function MainApp() {
  const windows = useMemo(() => isWindowsPlatform(), []);
  const { language } = useTranslation();
  const [toast, setToast] = useState('');
  const announce = setToast;
  const [ribbonTab, setRibbonTab] = useState<RibbonTab>('Home');
  const [settingsSection, setSettingsSection] = useState<SettingsSection | null>(null);
  const [goToOpen, setGoToOpen] = useState(false);
  const [propertiesOpen, setPropertiesOpen] = useState(false);
  const [tabMenu, setTabMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const pendingTool = useRef<string | null>(null);

  const { busy, lock } = useOperationLock();
  const prefs = usePreferences();
  const files = useRecentFiles(announce, windows);
  const tabs = useTabs(prefs.readerDefaultsRef);
  const { tabs: tabList, activeId, activeTab, activeRef, tabsRef, setActive, setTabs, updateTab } = tabs;
  const session = useSession(tabList, tabsRef);
  const systemFonts = useSystemFonts(session.started);

  // Editor state, shared with the viewer, the annotation overlay and the ribbon.
  const editor = useAnnotationEditor({ busy, fonts: systemFonts.fonts, fontStatus: systemFonts.fontStatus, hasDocument: !!activeTab });
  const { tool: editorTool, highlightMode, style, selected, setSelected, signature, draftRef } = editor;
  const clearSelection = () => setSelected(null);
  // Changing the active tab clears the annotation selection.
  useEffect(() => setSelected(null), [activeId]); // eslint-disable-line react-hooks/exhaustive-deps

  const openDialogRef = useRef<() => Promise<void>>(async () => {});
  const routing = useToolRouting({ tabs, lock, drafting: draftRef, pendingTool, announce, setEditorTool: editor.setTool, setRibbonTab, openDialog: openDialogRef });
  const { toolHost, hideToolHost } = routing;
  const opening = useOpening({ tabs, windows, announce, touchRecent: files.touch, hideToolHost, pendingTool });
  openDialogRef.current = opening.openDialog;
  const openPdfPathsRef = useLatest(opening.openPdfPaths);

  const changes = useDocumentChanges({ tabs, lock, announce, clearSelection });
  const pageOps = usePageOperations({ tabs, lock, changes, announce, clearSelection });
  const { saveDocument, flattenQuestion } = useSaving({ tabs, windows, lock, drafting: draftRef, clearSelection, touchRecent: files.touch, announce });
  const close = useCloseRoutine({
    tabs,
    lock,
    session,
    drafting: draftRef,
    toolHostBusy: () => !!routing.toolHostApi.current?.isBusy(),
    saveDocument,
    announce,
    flattenQuestion,
    closeEditorDialogs: editor.closeDialogs,
    passwordPrompt: opening.prompt,
  });
  const languageRef = useLatest(language);
  const { services, screenDialogs } = useWindowServices({
    tabs,
    lock,
    drafting: draftRef,
    announce,
    openSettings: setSettingsSection,
    openPdfPaths: openPdfPathsRef,
    themePreference: prefs.themePrefRef,
    language: languageRef,
  });

  const print = () => WINDOW_HOOKS.print?.(services);
  const closeActive = () => activeRef.current && void close.closeTabs([activeRef.current]);

  useShortcuts({
    tabs,
    toolHostShown: routing.toolHostShown,
    toolHostApi: routing.toolHostApi,
    hideToolHost,
    save: (saveAs) => void saveDocument(saveAs),
    print,
    openDialog: () => void opening.openDialog(),
    closeTab: (id) => void close.closeTabs([id]),
    goToPage: () => setGoToOpen(true),
  });
  const drops = useFileDrops({ opening, lock, drafting: draftRef, toolHostShown: routing.toolHostShown, announce });
  const openMaintenance = useLatest(() => setSettingsSection('maintenance'));
  useStartup({ openPdfPaths: openPdfPathsRef, markStarted: session.markStarted, onPendingUpdate: openMaintenance });

  const documentContext = useMemo<DocumentContextValue | null>(() => {
    if (!activeTab) return null;
    return {
      bytes: activeTab.bytes,
      pdf: activeTab.pdf,
      edits: activeTab.edits,
      backdropBytes: activeTab.bytes,
      tool: editorTool,
      highlightMode,
      signature,
      style,
      busy,
      draft: editor.setDraft,
      selected,
      select: editor.select,
      commit: editor.commitAnnotations,
    };
  }, [activeTab, editorTool, highlightMode, signature, style, busy, selected]); // eslint-disable-line react-hooks/exhaustive-deps

  editor.environment.current = {
    activeTab: tabs.currentTab,
    isBusy: lock.held,
    closing: close.closing,
    take: lock.take,
    release: lock.release,
    commitDocumentChange: changes.commitDocumentChange,
    announce,
    failureText,
    setRibbonTab,
  };

  // ---- rendering --------------------------------------------------------------------------------
  const toolHostShown = toolHost.shown;
  const fileMenuItems = buildFileMenuItems({
    open: () => void opening.openDialog(),
    save: () => void saveDocument(false),
    saveAs: () => void saveDocument(true),
    print,
    properties: () => setPropertiesOpen(true),
    closeDocument: closeActive,
    settings: () => setSettingsSection('preferences'),
    exit: close.requestAppClose,
    printAvailable: WINDOW_HOOKS.print !== null,
  });
  const onRibbonTab = (tab: RibbonTab) => {
    if (draftRef.current) return announce('Apply or cancel the annotation first.');
    if (routing.toolHostApi.current?.isBusy()) return announce('Please wait for the current operation to finish.');
    hideToolHost();
    setRibbonTab(tab);
    routing.setHighlighted(null);
  };
  const fileActions = {
    onOpenFile: (path: string) => void opening.openPdfPaths([path]),
    onTogglePin: files.togglePin,
    onRemove: files.remove,
  };
  const menuTab = tabMenu ? tabList.find((t) => t.id === tabMenu.id) : undefined;
  const ribbonShown = !toolHostShown && !(activeId === '' && ribbonTab === 'Home');

  return (
    <DocumentContext.Provider value={documentContext}>
      <AnnotationRibbonContext.Provider value={editor.ribbon}>
        <div className="app" {...drops.dragHandlers} data-started={session.started ? 'true' : undefined}>
          <MenuBar
            hidden={toolHostShown}
            ribbonTab={ribbonTab}
            onRibbonTab={onRibbonTab}
            ribbonDisabled={routing.toolHostBusy}
            fileMenuDisabled={routing.toolHostBusy || busy || editor.drafting}
            hasDocument={!!activeTab}
            items={fileMenuItems}
            activeName={activeTab?.name ?? ''}
          />
          {ribbonShown && (
            <Ribbon
              tab={ribbonTab}
              activeTab={activeTab}
              busy={busy}
              thumbnails={prefs.thumbnails}
              pageToolKind={routing.pageToolKind}
              highlighted={routing.highlighted}
              version={APP_VERSION_TEXT}
              fonts={systemFonts.fonts}
              fontStatus={systemFonts.fontStatus}
              onMode={(mode: ZoomMode) => activeTab && updateTab(activeTab.id, { mode })}
              onLayout={(layout: PageLayout) => activeTab && updateTab(activeTab.id, { layout })}
              onThumbnails={prefs.setThumbnails}
              onChooseTool={routing.chooseTool}
              onTool={routing.openRibbonTool}
              onPageOperation={(kind) => void pageOps.runPageOperation(kind)}
              onUndo={() => void changes.stepHistory('undo')}
              onRedo={() => void changes.stepHistory('redo')}
              editorTool={editorTool}
              onEditorTool={editor.selectEditorTool}
              onRotatePages={pageOps.onRotatePages}
              window={services}
            />
          )}
          {!toolHostShown && tabList.length > 0 && (
            <TabStrip
              tabs={tabList}
              activeId={activeId}
              onHome={() => {
                hideToolHost();
                setActive('');
                setRibbonTab('Home');
              }}
              onActivate={(id) => {
                hideToolHost();
                setActive(id);
              }}
              onClose={(id) => void close.closeTabs([id])}
              onOpen={() => void opening.openDialog()}
              onMove={(dragged, target) => setTabs((list) => moveTab(list, dragged, target))}
              onContextMenu={(id, x, y) => setTabMenu({ id, x, y })}
            />
          )}
          {!toolHostShown &&
            (activeTab ? (
              <Workspace
                key={activeTab.id}
                tab={activeTab}
                busy={busy}
                thumbnails={prefs.thumbnails}
                onThumbnails={prefs.setThumbnails}
                updateTab={updateTab}
                setTabs={setTabs}
                announce={announce}
                onUndo={() => void changes.stepHistory('undo')}
                onRedo={() => void changes.stepHistory('redo')}
                onPrint={print}
                printAvailable={WINDOW_HOOKS.print !== null}
                onSave={() => void saveDocument(false)}
                onSaveAs={() => void saveDocument(true)}
                layers={ANNOTATION_LAYERS}
              />
            ) : (
              <HomePage files={files.recent} onOpen={() => void opening.openDialog()} {...fileActions} onClearRecent={files.clear} onChooseTool={routing.chooseTool} />
            ))}
          <FilesDialogHost files={files.recent} {...fileActions} />
          <ToolHost
            ref={routing.toolHostApi}
            shown={toolHostShown}
            initialTool={toolHost.initialTool}
            source={toolHost.source}
            openCount={toolHost.openCount}
            tools={routing.tools}
            onBusyChange={routing.setToolHostBusy}
            onBack={routing.toolBack}
            onHome={routing.toolHome}
            onSettings={() => setSettingsSection('preferences')}
            onSaved={(path) => files.touch({ path, name: fileNameOf(path, 'Document.pdf', windows) })}
            onMail={(request) => WINDOW_HOOKS.mailRequest?.(services, request)}
            announce={announce}
          />
          <input ref={opening.fileInput} type="file" accept=".pdf,application/pdf" multiple hidden onChange={opening.onFileInputChange} />
          {tabMenu && menuTab && (
            <TabContextMenu
              x={tabMenu.x}
              y={tabMenu.y}
              hasPath={!!menuTab.path}
              pinned={!!menuTab.path && isPinned(files.recent, menuTab.path, windows)}
              onTogglePin={() => menuTab.path && files.togglePin(menuTab.path)}
              onCloseOthers={() => void close.closeTabs(tabsRef.current.filter((t) => t.id !== menuTab.id).map((t) => t.id))}
              onCloseRight={() => {
                const list = tabsRef.current;
                const at = list.findIndex((t) => t.id === menuTab.id);
                void close.closeTabs(list.slice(at + 1).map((t) => t.id));
              }}
              onDismiss={() => setTabMenu(null)}
            />
          )}
          {settingsSection !== null && (
            <SettingsDialog
              theme={prefs.themePref}
              onTheme={prefs.setThemePref}
              defaults={prefs.readerDefaults}
              onDefaults={prefs.setReaderDefaults}
              onClose={() => setSettingsSection(null)}
              suspended={close.saveQuestion !== null || flattenQuestion.open}
              initialSection={settingsSection}
              onMaintenanceBusy={(running) => {
                close.updateRunningRef.current = running;
              }}
              onInstallUpdate={() => close.closeTabs(tabsRef.current.map((t) => t.id), { install: true })}
            />
          )}
          {/* The dialog names the page count: it shows once the pages are decided. */}
          {goToOpen && activeTab && !activeTab.deciding && (
            <GoToPageDialog
              page={activeTab.page}
              count={activeTab.pdf.numPages}
              onCancel={() => setGoToOpen(false)}
              onGo={(n) => {
                const count = activeTab.pdf.numPages;
                if (!Number.isInteger(n) || n < 1 || n > count) {
                  announce(`Enter a page between 1 and ${count}`);
                  return;
                }
                // The viewer makes the page current once it is shown; a failed navigation keeps the
                // page as it was. Without a shown viewer the tab keeps the page to return to.
                const viewer = viewerControls();
                if (viewer) viewer.goPage(n);
                else updateTab(activeTab.id, { page: n });
                setGoToOpen(false);
              }}
            />
          )}
          {propertiesOpen && activeTab && <DocumentPropertiesDialog tab={activeTab} onClose={() => setPropertiesOpen(false)} />}
          {close.closeAllOpen && (
            <CloseAllDialog onCancel={() => close.setCloseAllOpen(false)} onCloseAll={() => void close.closeTabs(tabsRef.current.map((t) => t.id), { quit: true })} />
          )}
          {close.saveQuestion && <SaveChangesDialog name={close.saveQuestion.name} onAnswer={close.answerSaveQuestion} />}
          {opening.prompt.dialog}
          {editor.dialogs}
          {flattenQuestion.dialog}
          {screenDialogs}
          {drops.overlay && !toolHostShown && <DropOverlay />}
          <Toast text={toast} onClose={() => setToast('')} toolStyle={toolHostShown} />
        </div>
      </AnnotationRibbonContext.Provider>
    </DocumentContext.Provider>
  );
}
