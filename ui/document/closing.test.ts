import { describe, expect, it } from 'vitest';
import { getDocument, PDFWorker } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { expectCollected } from '../tests/unit/collection';
import { blankPdf } from '../tests/unit/pdfFixtures';
import { closeRequests, DOCUMENT_REQUESTS, Ending, guardRequests, isDocumentClosedError, PAGE_REQUESTS } from './closing';
import type { PDFDocumentProxy, PDFPageProxy } from './pdfjs';

/** A document of pdf.js's Node build, on a worker of its own, behind the guard. */
async function open(pages: number): Promise<{ pdf: PDFDocumentProxy; worker: PDFWorker }> {
  const worker = new PDFWorker();
  const pdf = (await getDocument({ data: await blankPdf(pages), worker, isEvalSupported: false, verbosity: 0 }).promise) as unknown as PDFDocumentProxy;
  guardRequests(pdf);
  return { pdf, worker };
}

/** The names of the messages the document sends its worker from now on. */
function messagesSent(pdf: PDFDocumentProxy): string[] {
  const handler = (pdf as unknown as { _transport: { messageHandler: Record<string, (name: string, ...rest: unknown[]) => unknown> } })._transport.messageHandler;
  const sent: string[] = [];
  for (const method of ['send', 'sendWithPromise', 'sendWithStream']) {
    const original = handler[method].bind(handler);
    handler[method] = (name, ...rest) => {
      sent.push(name);
      return original(name, ...rest);
    };
  }
  return sent;
}

/** Every way the page asks a document or a page for something, made at one moment. */
function everyRequest(pdf: PDFDocumentProxy, page: PDFPageProxy): Array<[string, Promise<unknown>]> {
  const canvasContext = {} as CanvasRenderingContext2D;
  return [
    ['getPage', pdf.getPage(2)],
    ['getPageLabels', pdf.getPageLabels()],
    ['getPermissions', pdf.getPermissions()],
    ['getMetadata', pdf.getMetadata()],
    ['getOutline', pdf.getOutline()],
    ['getTextContent', page.getTextContent()],
    ['getOperatorList', page.getOperatorList()],
    ['getAnnotations', page.getAnnotations()],
    ['render', page.render({ canvasContext, viewport: page.getViewport({ scale: 1 }) }).promise],
    ['streamTextContent', page.streamTextContent().getReader().read()],
  ];
}

async function failures(requests: Array<[string, Promise<unknown>]>): Promise<Array<[string, string]>> {
  const out: Array<[string, string]> = [];
  for (const [name, request] of requests) {
    try {
      await request;
      out.push([name, 'answered']);
    } catch (error) {
      out.push([name, (error as Error).name]);
    }
  }
  return out;
}

describe('a closed document refuses requests', () => {
  it('after destroy, every request fails at once with the closed error and none reaches the worker', async () => {
    const { pdf, worker } = await open(3);
    const page = await pdf.getPage(1);
    const sent = messagesSent(pdf);
    const destroyed = pdf.destroy();
    // pdf.js itself would send these to a worker that is shutting down and never answer them.
    const requests = everyRequest(pdf, page);
    expect(await failures(requests)).toEqual(requests.map(([name]) => [name, 'DocumentClosed']));
    expect(sent).toEqual(['Terminate']);
    await destroyed;
    worker.destroy();
  });

  it('requests still waiting when the worker is ended fail then, with the reason given', async () => {
    const { pdf, worker } = await open(3);
    const page = await pdf.getPage(1);
    const waiting = everyRequest(pdf, page);
    const ended = new Error('The worker was ended.');
    ended.name = 'DocumentStopped';
    closeRequests(pdf, ended);
    worker.destroy();
    expect(await failures(waiting)).toEqual(waiting.map(([name]) => [name, 'DocumentStopped']));
    // Later requests fail the same way, and destroying it afterwards changes nothing.
    await expect(pdf.getPage(3)).rejects.toBe(ended);
    await pdf.destroy();
    await expect(pdf.getPage(3)).rejects.toBe(ended);
  });

  it('a drawing under way when the document closes fails then; an open document answers as before', async () => {
    let finishDrawing!: () => void;
    const page = {
      render: () => ({ promise: new Promise<void>((resolve) => (finishDrawing = resolve)), cancel() {} }),
      getTextContent: async () => ({ items: [] }),
    };
    const pdf = { getPage: async () => page, destroy: async () => {} } as unknown as PDFDocumentProxy;
    guardRequests(pdf);
    const proxy = await pdf.getPage(1);
    expect(proxy).toBe(page);
    await expect(proxy.getTextContent()).resolves.toEqual({ items: [] });
    const open = proxy.render({} as never).promise;
    finishDrawing();
    await expect(open).resolves.toBeUndefined();
    const drawing = proxy.render({} as never).promise;
    await pdf.destroy();
    await expect(drawing).rejects.toSatisfy(isDocumentClosedError);
    finishDrawing();
    await expect(proxy.render({} as never).promise).rejects.toSatisfy(isDocumentClosedError);
  });

  it("guards every method of pdf.js's document and page that asks the worker", async () => {
    const { pdf, worker } = await open(1);
    const page = await pdf.getPage(1);
    const methods = (o: object) =>
      Object.entries(Object.getOwnPropertyDescriptors(Object.getPrototypeOf(o)))
        .filter(([name, d]) => typeof d.value === 'function' && name !== 'constructor' && !name.startsWith('_'))
        .map(([name]) => name)
        .sort();
    // Guarded apart: getPage, destroy, render and the text stream. Answered without the worker: the rest.
    const local = ['cachedPageNumber', 'getViewport', 'cleanup'];
    const guardedDocument = [...DOCUMENT_REQUESTS, 'getPage', 'destroy'];
    const guardedPage = [...PAGE_REQUESTS, 'render', 'streamTextContent'];
    expect(methods(pdf).filter((m) => !guardedDocument.includes(m) && !local.includes(m))).toEqual([]);
    expect(methods(page).filter((m) => !guardedPage.includes(m) && !local.includes(m))).toEqual([]);
    await pdf.destroy();
    worker.destroy();
  });
});

describe('waits that end with their document', () => {
  it('a pending wait fails with the reason, a later one at once, and a settled one keeps its answer', async () => {
    const ending = new Ending();
    await expect(ending.until(Promise.resolve(7))).resolves.toBe(7);
    await expect(ending.until(Promise.reject(new Error('failed')))).rejects.toThrow('failed');
    const pending = ending.until(new Promise(() => {}));
    const reason = new Error('closed');
    ending.end(reason);
    ending.end(new Error('again'));
    await expect(pending).rejects.toBe(reason);
    await expect(ending.until(Promise.resolve(1))).rejects.toBe(reason);
  });

  // A document lives as long as its tab and answers a request for every drawing: the waits it
  // answered must not keep their answers (text, operator lists) until it closes.
  it('keeps nothing of a wait that has settled', async () => {
    const ending = new Ending();
    const made = await (async () => {
      const answer = { bytes: new Uint8Array(1024) };
      const ref = new WeakRef(answer);
      await ending.until(Promise.resolve(answer));
      return ref;
    })();
    await expectCollected(made);
  });
});
