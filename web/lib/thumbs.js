// How often one wall tile fetches its "/shot": never sooner than the host's 1.5 s picture cache allows,
// and, past four tiles, slow enough that all visible tiles together stay near 2.5 fetches a second.

const FASTEST_MS = 1600;
const FETCHES_PER_SECOND = 2.5;

export function thumbPeriod(visibleTiles) {
  const tiles = Number.isFinite(visibleTiles) ? Math.max(1, Math.ceil(visibleTiles)) : 1;
  return Math.max(FASTEST_MS, Math.round((tiles * 1000) / FETCHES_PER_SECOND));
}
