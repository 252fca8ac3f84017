// Builds the precompiled test-framework headers that every test source shares.
