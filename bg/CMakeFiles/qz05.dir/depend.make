# Empty dependencies file for qz05.
# This may be replaced when dependencies are built.
