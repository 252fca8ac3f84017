#pragma once
// AudioBehaviour: the abstract base of the audio listener and source. It adds nothing to Behaviour;
// components that need "an audio behaviour" (the filters) name this type.
#include "Runtime/Objects/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    TAVLO_DECLARE_OBJECT(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioBehaviour() override {}
};
