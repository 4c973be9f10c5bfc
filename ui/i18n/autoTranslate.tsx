// Translation of whole rendered element trees, so that components can be written in plain English.

import { cloneElement, isValidElement, type ReactElement, type ReactNode } from 'react';

const TRANSLATED_PROPS = ['title', 'aria-label', 'placeholder'] as const;

type Props = Record<string, unknown> & { children?: ReactNode };

function walk(node: ReactNode, t: (text: string) => string): ReactNode {
  if (typeof node === 'string') return t(node);
  if (Array.isArray(node)) return node.map((child) => walk(child, t));
  if (!isValidElement(node)) return node;
  const element = node as ReactElement<Props>;
  const props = element.props;
  if (props['data-no-translate']) return element;

  const changes: Props = {};
  let changed = false;
  if (typeof element.type === 'string') {
    for (const name of TRANSLATED_PROPS) {
      const value = props[name];
      if (typeof value !== 'string') continue;
      if (name === 'title' && props['data-raw-title']) continue;
      const next = t(value);
      if (next !== value) {
        changes[name] = next;
        changed = true;
      }
    }
  }
  if (props.children !== undefined && props.children !== null) {
    const children = walk(props.children, t);
    if (children !== props.children) {
      changes.children = children;
      changed = true;
    }
  }
  if (!changed) return element;
  return cloneElement(element, changes);
}

/**
 * The same tree with its texts translated: strings, and the title, aria-label and placeholder of
 * plain page elements. An element marked data-no-translate is left alone with all it contains, and a
 * title is left alone when the element carries data-raw-title. Children of components are walked;
 * a component's other properties are its own to translate.
 */
export function autoTranslate(node: ReactNode, t: (text: string) => string): ReactNode {
  return walk(node, t);
}
