import { describe, expect, it } from 'vitest';
import { copiedShareText, sharePassword, SHARE_PASSWORD_MESSAGE } from './sharePassword';

describe('sharePassword', () => {
  it.each([
    ['no password required: none is sent', false, 'ignored', { password: '' }],
    ['24 three-byte characters (72 bytes)', true, 'ก'.repeat(24), { password: 'ก'.repeat(24) }],
    ['25 three-byte characters (75 bytes)', true, 'ก'.repeat(25), { error: SHARE_PASSWORD_MESSAGE }],
    ['72 ASCII characters', true, 'a'.repeat(72), { password: 'a'.repeat(72) }],
    ['73 ASCII characters', true, 'a'.repeat(73), { error: SHARE_PASSWORD_MESSAGE }],
    ['an empty required password', true, '', { error: SHARE_PASSWORD_MESSAGE }],
  ])('%s', (_, required, password, expected) => {
    expect(sharePassword(required, password)).toEqual(expected);
  });
});

describe('copiedShareText', () => {
  it('adds the Thai mark to a protected link only', () => {
    expect(copiedShareText({ name: 'a.zip', link: 'https://h/s.php?download=1', protected: true })).toBe('a.zip : https://h/s.php?download=1 (มีรหัสผ่าน)');
    expect(copiedShareText({ name: 'a.zip', link: 'L', protected: false })).toBe('a.zip : L');
  });
});
