import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../../tests/unit/memoryStore';
import { TOOL_STRIPS, type ToolId } from '../toolCatalogue';
import { dropPosition, loadToolOrder, moveTool, storeToolOrder } from './toolOrder';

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
