#pragma once
// Which input devices become the player's joysticks, and the per-tick hand-over of their axes and
// buttons to the input manager. Device discovery and hot-plug are not wired yet: the set stays
// empty and both operations do nothing. Main thread.

// Builds the joystick set from scratch from the controller configurations.
void ImportGameControllerConfigs();
// Handles hot-plug, reads every connected joystick and feeds the input manager.
void PollJoysticks();
