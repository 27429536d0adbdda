#pragma once
// The wool a level instance can still give against the wool its pyjamas still need. The
// balls recorded as taken for a level number are kept per number, not per template: a level
// row reset by a damaged store, a template drawn anew past the last one, or values merged
// from another run can leave records that do not belong to the level being built, and with
// them a level that can never be won. Such records are not applied: the balls come back,
// and the stock the player holds stays as it is.
namespace Quorvel {

class Map;

/// Runs once per level instance, before its balls apply their taken records.
void FitTakenWool(Map& map);

}  // namespace Quorvel
