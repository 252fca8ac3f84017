# Libraries that particular test or benchmark programs need beyond the engine (comparison peers,
# reference implementations). Guard each with if(TARGET ...) so a missing program is no error.
