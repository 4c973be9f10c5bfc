// The tooltip of a subject in the sent-history table: placed by placeTooltip, it follows scrolling
// and resizing and goes away when its element leaves the table's visible area.

import { useEffect, useLayoutEffect, useState } from 'react';
import { placeTooltip, type TooltipPlace } from './placeTooltip';

export interface TooltipTarget {
  element: HTMLElement;
  text: string;
  hover: boolean;
  focus: boolean;
}

export function HistoryTooltip({ target, area, onGone }: { target: TooltipTarget; area: HTMLElement | null; onGone: () => void }) {
  const [place, setPlace] = useState<TooltipPlace | null>(null);

  useLayoutEffect(() => {
    const update = () => {
      const rect = target.element.getBoundingClientRect();
      const visible = area?.getBoundingClientRect();
      if (!target.element.isConnected || (visible && (rect.bottom <= visible.top || rect.top >= visible.bottom))) {
        onGone();
        return;
      }
      setPlace(placeTooltip(rect, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener('resize', update);
    window.addEventListener('scroll', update, true);
    return () => {
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', update, true);
    };
  }, [target, area, onGone]);

  useEffect(() => {
    if (!target.hover && !target.focus) onGone();
  }, [target, onGone]);

  if (!place) return null;
  return (
    <div className="history-tooltip" role="tooltip" data-no-translate style={{ position: 'fixed', left: place.left, width: place.width, top: place.top, bottom: place.bottom }}>
      {target.text}
    </div>
  );
}
