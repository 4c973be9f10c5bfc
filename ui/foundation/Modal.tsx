// A modal dialog on its backdrop: keys stay inside, Escape answers the dialog's cancel, and Tab
// and Shift+Tab keep the focus among the dialog's controls.

import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from '../i18n/LanguageProvider';

const FOCUSABLE = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

export interface ModalProps {
  label: string;
  className?: string;
  backdropClassName?: string;
  role?: 'dialog' | 'alertdialog';
  onEscape: () => void;
  children: ReactNode;
  /** Element to focus when the dialog opens; else the first control. */
  initialFocus?: string;
  as?: 'div' | 'form';
  onSubmit?: () => void;
  onBackdropClick?: () => void;
}

export function Modal({ label, className, backdropClassName, role = 'dialog', onEscape, children, initialFocus, as = 'div', onSubmit, onBackdropClick }: ModalProps) {
  const { tr, t } = useTranslation();
  const ref = useRef<HTMLElement | null>(null);
  const escapeRef = useRef(onEscape);
  escapeRef.current = onEscape;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const root = ref.current;
    const first = (initialFocus && root?.querySelector<HTMLElement>(initialFocus)) || root?.querySelector<HTMLElement>(FOCUSABLE);
    first?.focus();
    return () => {
      if (previous && document.contains(previous)) previous.focus();
    };
  }, [initialFocus]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      escapeRef.current();
      return;
    }
    if (e.key === 'Tab' && !e.ctrlKey && !e.metaKey) {
      const items = Array.from(ref.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? []).filter((el) => el.offsetParent !== null || el === document.activeElement);
      if (items.length === 0) return;
      const at = items.indexOf(document.activeElement as HTMLElement);
      if (e.shiftKey && at <= 0) {
        e.preventDefault();
        items[items.length - 1].focus();
      } else if (!e.shiftKey && at === items.length - 1) {
        e.preventDefault();
        items[0].focus();
      }
    }
  };

  const common = {
    className: `modal${className ? ' ' + className : ''}`,
    role,
    'aria-modal': true,
    'aria-label': t(label),
    onKeyDown,
  };
  const body =
    as === 'form' ? (
      <form
        {...common}
        ref={(el) => (ref.current = el)}
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit?.();
        }}
      >
        {children}
      </form>
    ) : (
      <div {...common} ref={(el) => (ref.current = el)}>
        {children}
      </div>
    );
  return tr(
    <div
      className={`modal-backdrop${backdropClassName ? ' ' + backdropClassName : ''}`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onBackdropClick?.();
      }}
    >
      {body}
    </div>,
  );
}
