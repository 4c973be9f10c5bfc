// The search bar of the document column and its list of matches.

import { useEffect, useRef, type RefObject } from 'react';
import { ChevronDown, ChevronUp, Search, X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { MAX_LISTED_RESULTS, type SearchHit } from './textSearch';

export interface SearchPanelProps {
  query: string;
  onQuery: (text: string) => void;
  results: SearchHit[];
  searching: boolean;
  selected: number;
  onSelect: (index: number) => void;
  onClose: () => void;
  inputRef: RefObject<HTMLInputElement>;
}

/** The status line: "Searching…", the number of matches, or "Enter text". */
export function searchStatus(query: string, searching: boolean, count: number): string {
  if (searching) return 'Searching…';
  if (query.trim() !== '') return `${count} matches`;
  return 'Enter text';
}

/** The index after stepping cyclically through n results. */
export function cycle(index: number, delta: number, n: number): number {
  return (((index + delta) % n) + n) % n;
}

export function SearchPanel({ query, onQuery, results, searching, selected, onSelect, onClose, inputRef }: SearchPanelProps) {
  const { tr } = useTranslation();
  const listRef = useRef<HTMLDivElement>(null);
  const n = results.length;
  const step = (delta: number) => n > 0 && onSelect(cycle(selected, delta, n));
  useEffect(() => {
    listRef.current?.querySelector('.selected')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [selected, results]);
  return tr(
    <div className="search-panel">
      <div className="search-row">
        <Search size={16} aria-hidden="true" />
        <input
          ref={inputRef}
          type="search"
          placeholder="Find text in PDF"
          aria-label="Find text in PDF"
          value={query}
          onChange={(e) => onQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              step(e.shiftKey ? -1 : 1);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              onClose();
            }
          }}
        />
        <span className="search-status">{searchStatus(query, searching, n)}</span>
        <button type="button" className="icon-btn" title="Previous match" aria-label="Previous match" disabled={n === 0} onClick={() => step(-1)}>
          <ChevronUp size={17} />
        </button>
        <button type="button" className="icon-btn" title="Next match" aria-label="Next match" disabled={n === 0} onClick={() => step(1)}>
          <ChevronDown size={17} />
        </button>
        <button type="button" className="icon-btn" title="Close search" aria-label="Close search" onClick={onClose}>
          <X size={17} />
        </button>
      </div>
      {query.trim() !== '' && n > 0 && (
        <div className="search-results" ref={listRef}>
          {results.slice(0, MAX_LISTED_RESULTS).map((hit, i) => (
            <button key={i} type="button" className={i === selected ? 'selected' : undefined} onClick={() => onSelect(i)}>
              <strong>{`Page ${hit.page}`}</strong>
              <span data-no-translate translate="no">
                {hit.snippet}
              </span>
            </button>
          ))}
        </div>
      )}
    </div>,
  );
}
