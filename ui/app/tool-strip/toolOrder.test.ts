import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../../tests/unit/memoryStore';
import { TOOL_STRIPS, type ToolId } from '../../catalogue/toolCatalogue';
import { dropPosition, loadToolOrder, moveTool, readToolOrder, storeToolOrder } from './toolOrder';

const ribbon = TOOL_STRIPS.ribbon.defaultOrder;
const home = TOOL_STRIPS.home.defaultOrder;

describe('tool strip order', () => {
  it('a card dragged onto "More" becomes the first tool in the pop-up', () => {
    const next = moveTool(home, 1, dropPosition('more', 7)); // split
    expect(next.slice(0, 7)).not.toContain('split');
    expect(next[7]).toBe('split');
    expect(next).toHaveLength(home.length);
  });

  it('a card dropped onto another takes that card’s position', () => {
    expect(moveTool(ribbon, 0, dropPosition(3, 6)).slice(0, 4)).toEqual(['merge', 'split', 'convert', 'packZip']);
    expect(moveTool(ribbon, 8, 0)[0]).toBe('rotate');
    expect(moveTool(ribbon, 2, 2)).toEqual([...ribbon]);
  });

  it('shows every known tool once from a stored list with unknown ids and duplicates, and stores changes', () => {
    const store = new MemoryStore({ 'zarvo-home-tools-v2': JSON.stringify(['lock', 'nope', 'lock', 7, 'merge']) });
    const order = loadToolOrder('home', store);
    expect(order.slice(0, 2)).toEqual(['lock', 'merge']);
    expect([...order].sort()).toEqual([...home].sort());
    storeToolOrder('home', moveTool(order, 0, 7), store);
    expect(loadToolOrder('home', store)[7]).toBe('lock');
    expect(loadToolOrder('ribbon', new MemoryStore({ 'zarvo-ribbon-tools-v2': '{' }))).toEqual([...ribbon]);
  });

  it('the Home strip falls back to the legacy key only when its own is absent or empty', () => {
    const legacy = JSON.stringify(['sign']);
    expect(loadToolOrder('home', new MemoryStore({ 'zarvo-slots': legacy }))[0]).toBe<ToolId>('sign');
    expect(loadToolOrder('home', new MemoryStore({ 'zarvo-slots': legacy, 'zarvo-home-tools-v2': '[]' }))[0]).toBe<ToolId>('sign');
    expect(loadToolOrder('home', new MemoryStore({ 'zarvo-slots': legacy, 'zarvo-home-tools-v2': '["rotate"]' }))[0]).toBe<ToolId>('rotate');
  });
});

describe('tool strip orders', () => {
  const ribbonDefault = ['packZip', 'merge', 'split', 'convert', 'compress', 'lock', 'reorder', 'sign', 'rotate'];
  const homeDefault = ['merge', 'split', 'compress', 'rotate', 'reorder', 'convert', 'lock', 'sign', 'packZip'];

  it.each([
    ['no value', {}, ribbonDefault],
    ['unreadable', { 'zarvo-ribbon-tools-v2': '[' }, ribbonDefault],
    ['unknown and repeated ids', { 'zarvo-ribbon-tools-v2': '["rotate","x","rotate",7,"sign"]' }, ['rotate', 'sign', 'packZip', 'merge', 'split', 'convert', 'compress', 'lock', 'reorder']],
  ])('ribbon: %s', (_, init, expected) => {
    expect(readToolOrder('ribbon', new MemoryStore(init as Record<string, string>))).toEqual(expected);
  });

  it.each([
    ['own key wins over the legacy key', { 'zarvo-home-tools-v2': '["lock"]', 'zarvo-slots': '["sign"]' }, 'lock'],
    ['legacy key when the own key is absent', { 'zarvo-slots': '["sign"]' }, 'sign'],
    ['legacy key when the own key is empty', { 'zarvo-home-tools-v2': '[]', 'zarvo-slots': '["convert"]' }, 'convert'],
    ['default without either', {}, 'merge'],
  ])('home: %s', (_, init, first) => {
    const order = readToolOrder('home', new MemoryStore(init as Record<string, string>));
    expect(order[0]).toBe(first);
    expect([...order].sort()).toEqual([...homeDefault].sort());
  });
});
