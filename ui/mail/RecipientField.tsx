// A recipient field of the composer with its suggestion list (contacts and recent recipients). The
// To field keeps a text of addresses; the CC field also turns whole addresses into chips.

import { useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { BookUser, ChevronDown, History, X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import type { RecipientSuggestion } from './mailTypes';
import { isSingleAddress, matchingSuggestions, moveHighlight, pickIntoText, recipientQuery, suggestionAddress } from './recipients';
import { shownText } from './shownText';

export interface RecipientFieldProps {
  label: string;
  className: string;
  value: string;
  onChange: (text: string) => void;
  suggestions: readonly RecipientSuggestion[];
  placeholder: string;
  disabled: boolean;
  /** CC: the addresses made chips, and their change; absent for To. */
  chips?: string[];
  onChips?: (chips: string[]) => void;
}

export function RecipientField({ label, className, value, onChange, suggestions, placeholder, disabled, chips, onChips }: RecipientFieldProps) {
  const { tr, t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  const multiple = chips !== undefined;
  const matches = useMemo(() => matchingSuggestions(suggestions, recipientQuery(value), chips ?? []), [suggestions, value, chips]);
  const shown = open && matches.length > 0;

  const addChip = (address: string) => {
    if (!chips || !onChips) return;
    if (!chips.some((c) => c.toLowerCase() === address.toLowerCase())) onChips([...chips, address]);
    onChange('');
  };
  const pick = (entry: RecipientSuggestion) => {
    const address = suggestionAddress(entry);
    if (multiple) {
      addChip(address);
      setHighlight(-1);
    } else {
      onChange(pickIntoText(value, address));
      setOpen(false);
      setHighlight(-1);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    // Keys that finish an input method's composition belong to it.
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setOpen(true);
      setHighlight((h) => moveHighlight(h, matches.length, e.key as 'ArrowDown' | 'ArrowUp'));
      return;
    }
    if (e.key === 'Escape' && shown) {
      // Closes the list only; the dialog stays open.
      e.stopPropagation();
      e.preventDefault();
      setOpen(false);
      setHighlight(-1);
      return;
    }
    if (e.key === 'Enter' && shown && highlight >= 0 && highlight < matches.length) {
      e.preventDefault();
      pick(matches[highlight]);
      return;
    }
    if (multiple && (e.key === 'Enter' || e.key === ',' || e.key === ';') && isSingleAddress(value)) {
      e.preventDefault();
      addChip(value.trim());
      return;
    }
    if (e.key === 'Enter') e.preventDefault();
  };

  return tr(
    <div
      className={`recipient-field ${className}${multiple ? ' recipient-multiple' : ''}`}
      ref={root}
      onBlur={(e) => {
        if (!root.current?.contains(e.relatedTarget as Node | null)) {
          setOpen(false);
          setHighlight(-1);
        }
      }}
    >
      <label htmlFor={`${listId}-input`}>{label}</label>
      <div className="recipient-combobox">
        {chips?.map((chip) => (
          <span key={chip.toLowerCase()} className="recipient-chip">
            <span data-no-translate>{chip}</span>
            <button type="button" aria-label={t('Remove {0}').replace('{0}', chip)} data-no-translate disabled={disabled} onClick={() => onChips?.(chips.filter((c) => c !== chip))}>
              <X size={12} />
            </button>
          </span>
        ))}
        <input
          id={`${listId}-input`}
          ref={input}
          type="text"
          role="combobox"
          aria-expanded={shown}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={shown && highlight >= 0 ? `${listId}-${highlight}` : undefined}
          autoComplete="off"
          spellCheck={false}
          placeholder={placeholder}
          value={value}
          disabled={disabled}
          onChange={(e) => {
            onChange(e.target.value);
            setOpen(true);
            setHighlight(-1);
          }}
          onClick={() => setOpen(true)}
          onKeyDown={onKeyDown}
        />
        {suggestions.length > 0 && (
          <button
            type="button"
            className="recipient-toggle"
            title="Show recipient suggestions"
            aria-label="Show recipient suggestions"
            disabled={disabled}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              setOpen((o) => !o);
              input.current?.focus();
            }}
          >
            <ChevronDown size={15} />
          </button>
        )}
      </div>
      {shown && (
        <ul className="recipient-suggestions" role="listbox" id={listId} aria-label={label}>
          {matches.map((entry, i) => (
            <li
              key={entry.email}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === highlight}
              className={i === highlight ? 'highlighted' : undefined}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(entry)}
            >
              {entry.name !== null ? (
                <span className="recipient-mark" role="img" aria-label="Contact">
                  <BookUser size={14} />
                </span>
              ) : (
                <span className="recipient-mark" role="img" aria-label="Recent recipient">
                  <History size={14} />
                </span>
              )}
              <span data-no-translate>{entry.name ? `${shownText(entry.name)} <${shownText(suggestionAddress(entry))}>` : shownText(suggestionAddress(entry))}</span>
            </li>
          ))}
        </ul>
      )}
    </div>,
  );
}
