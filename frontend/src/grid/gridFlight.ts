import { createContext, useContext } from "react";

/**
 * True while the grid around a tile is being flung past faster than anyone can look at it. Tiles then
 * hold back loads that cost the asset server a decode each (a reduced photo): a flick through hundreds
 * of tiles would otherwise queue hundreds of copies that nobody sees ahead of the ones where it stops.
 * Outside a grid it is always false.
 */
export const GridFlightContext = createContext(false);

export function useGridFlight(): boolean {
  return useContext(GridFlightContext);
}

/** A scroll farther than the view's height (and than 400 px) within this many ms counts as a fling. */
export const flightSpan = 200;
/** The grid rests again this long after the last fast stretch of a fling. */
export const flightRest = 150;
