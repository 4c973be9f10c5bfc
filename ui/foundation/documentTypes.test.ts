import { describe, expect, it } from 'vitest';
import { sealedBytesOf, type DocumentTab } from './documentTypes';

describe('the protected file a tab still stands for', () => {
  const plain = new Uint8Array([1]);
  const file = new Uint8Array([2]);
  const tab = (fields: Partial<DocumentTab>) => ({ bytes: plain, sealed: { plain, file }, rotation: 0, modified: false, ...fields }) as DocumentTab;

  it.each<[string, Partial<DocumentTab>, Uint8Array | undefined]>([
    ['the tab as opened', {}, file],
    ['a tab without a protected file', { sealed: undefined }, undefined],
    ['bytes changed since (a page turned, deleted)', { bytes: new Uint8Array([1]) }, undefined],
    ['a view rotation', { rotation: 90 }, undefined],
    ['unsaved changes', { modified: true }, undefined],
    ['annotation edits in memory', { edits: { 1: [] } }, undefined],
  ])('%s', (_, fields, expected) => {
    expect(sealedBytesOf(tab(fields))).toBe(expected);
  });
});
