#!/usr/bin/perl
# margins.pl JSON...: the bounds that the tests met in a run, from the suites'
# JSON output (--gtest_output=json:FILE): for each, the figure of this run, the
# bound, and how far apart they lie, a line each, in the order of the tests.
# It fails when the files hold no bound, or a figure beyond its bound.
use strict;
use warnings;
use JSON::PP;

die "usage: $0 JSON...\n" unless @ARGV;
my ($count, $beyond) = (0, 0);
for my $path (@ARGV) {
  open(my $fh, '<:raw', $path) or die "$path: $!\n";
  my $report = decode_json(do { local $/; <$fh> });
  for my $suite (@{$report->{testsuites}}) {
    for my $test (@{$suite->{testsuite}}) {
      for my $key (sort grep { /^bound_/ } keys %$test) {
        my ($figure, $bound, $unit) = split / /, $test->{$key}, 3;
        (my $name = $key) =~ s/^bound_//;
        my $apart = $bound - $figure;
        my $times = $figure > 0 ? sprintf(', %.3g times the figure', $bound / $figure) : '';
        printf "%-36s %8d of at most %8d %-8s %8d apart%s  (%s.%s)\n", $name, $figure, $bound,
          $unit, $apart, $times, $suite->{name}, $test->{name};
        $count++;
        $beyond++ if $figure > $bound;
      }
    }
  }
}
die "no bound in @ARGV\n" if $count == 0;
die "$beyond of $count figures lie beyond their bounds\n" if $beyond;
print "$count bounds, each met\n";
