// The pictures on the onboarding's tiles, drawn with the current text colour.

/** Three upright bars of different heights: cards stacked in columns. */
export function ColumnsIcon() {
  return (
    <svg width="28" height="22" viewBox="0 0 28 22" fill="currentColor" aria-hidden="true">
      <rect x="2" y="2" width="6" height="18" rx="1.5" />
      <rect x="11" y="2" width="6" height="12" rx="1.5" />
      <rect x="20" y="2" width="6" height="15" rx="1.5" />
    </svg>
  );
}

/** Four scattered rectangles: cards anywhere. */
export function ScatteredIcon() {
  return (
    <svg width="28" height="22" viewBox="0 0 28 22" fill="currentColor" aria-hidden="true">
      <rect x="1" y="2" width="9" height="6" rx="1.5" />
      <rect x="15" y="1" width="10" height="7" rx="1.5" />
      <rect x="5" y="12" width="8" height="7" rx="1.5" />
      <rect x="18" y="13" width="9" height="6" rx="1.5" />
    </svg>
  );
}
