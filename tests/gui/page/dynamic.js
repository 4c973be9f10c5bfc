export const value = 'import ok';
