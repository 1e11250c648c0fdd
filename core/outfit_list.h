// The number of player outfits, counted once for every part: the outfit models loaded, the outfit a peer's
// state may carry, the outfit key's cycle, the outfits' names and the data set's models.
#pragma once

// Seven for each team, then the special outfits; an outfit is an index below this.
inline constexpr int kOutfitCount = 22;
