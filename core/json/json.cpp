// Implementation lands with the json module; until then the build links without it.
