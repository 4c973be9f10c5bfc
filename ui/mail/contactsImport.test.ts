import { describe, expect, it } from 'vitest';
import { importReport, mergeImportedContacts, type DuplicateDecision, type DuplicateQuestion } from './contactsImport';

const c = (name: string, email: string) => ({ name, email });

function answering(...decisions: DuplicateDecision[]) {
  const asked: DuplicateQuestion[] = [];
  return {
    asked,
    decide: async (q: DuplicateQuestion) => {
      asked.push(q);
      return decisions.shift() ?? 'skip';
    },
  };
}

describe('mergeImportedContacts', () => {
  it('adds new addresses at the end, replaces in place and skips as decided', async () => {
    const { asked, decide } = answering('replace', 'skip');
    const result = await mergeImportedContacts([c('Ann', 'ann@x.com'), c('Bob', 'bob@x.com')], [c('New', 'new@x.com'), c('Bobby', ' BOB@x.com '), c('Annie', 'Ann@X.com')], decide);
    expect(result).toEqual({ contacts: [c('Ann', 'ann@x.com'), c('Bobby', ' BOB@x.com '), c('New', 'new@x.com')], added: 1, replaced: 1, skipped: 1 });
    expect(asked).toEqual([
      { email: ' BOB@x.com ', existingName: 'Bob', importedName: 'Bobby' },
      { email: 'Ann@X.com', existingName: 'Ann', importedName: 'Annie' },
    ]);
  });

  it('asks about an address repeated in the file even when the list did not have it', async () => {
    const { asked, decide } = answering('replace');
    const result = await mergeImportedContacts([], [c('One', 'r@x.com'), c('Two', 'r@x.com')], decide);
    expect(asked.map((q) => [q.existingName, q.importedName])).toEqual([['One', 'Two']]);
    expect(result?.contacts).toEqual([c('Two', 'r@x.com')]);
    expect([result?.added, result?.replaced]).toEqual([1, 1]);
  });

  it('answers null on cancel and asks nothing more', async () => {
    const { asked, decide } = answering('cancel');
    const before = [c('Ann', 'ann@x.com')];
    expect(await mergeImportedContacts(before, [c('A', 'ann@x.com'), c('B', 'ann@x.com')], decide)).toBeNull();
    expect(asked.length).toBe(1);
    expect(before).toEqual([c('Ann', 'ann@x.com')]);
  });

  it('reports the counts in the translated text', () => {
    expect(importReport('นำเข้า {added} / {replaced} / {skipped}', { contacts: [], added: 3, replaced: 2, skipped: 1 })).toBe('นำเข้า 3 / 2 / 1');
  });
});
