#pragma once
// The parameters of the character's motion set (content/Animations/Character.json) and of
// the figures the world drives, each name resolved once for the process.
#include "platform/render/AnimationController.h"

namespace Quorvel::Motion {

inline const kw::AnimationParameter Run{"Run"};
inline const kw::AnimationParameter Push{"Push"};
inline const kw::AnimationParameter Climb{"Climb"};
inline const kw::AnimationParameter Fly{"Fly"};
inline const kw::AnimationParameter Punch{"Punch"};
inline const kw::AnimationParameter Flip{"Flip"};
inline const kw::AnimationParameter Work{"Work"};                ///< Grandma knitting
inline const kw::AnimationParameter Open{"Open"};                ///< the end door
inline const kw::AnimationParameter RandomStart{"RandomStart"};  ///< 0..1, shifts idle motions

}  // namespace Quorvel::Motion
