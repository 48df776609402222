# For depfile_names.test: the depfile's rule is the only rule for the goal
# named on the command line; a recipe that does nothing remakes it.
-include prog.d
%:: ; @:
