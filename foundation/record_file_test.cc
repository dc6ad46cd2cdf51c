/*
 * Runs record files against real files on the disk: a test makes a file whose records carry their
 * own numbers, opens it with a small buffer, seeks, reads or writes, then compares the record that
 * came back, the window fields base, next and count, or the bytes on the disk. The fixture owns
 * the one RecordFile and its teardown closes it. Outcomes arrive in the shared recfile_error,
 * which the next open, read, write or flush sets anew, so it has to be looked at before that.
 */
#include "foundation/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "platform/host_lock_holder.h"

namespace {

constexpr std::uint16_t play_size = 36;

// Record r of a test file: its number in the first two bytes, then a filler
// letter, so a record read back tells where it came from.
std::string record_bytes(int r, std::uint16_t size, char filler = 'p') {
  // The size must be at least 2. The number goes in low byte first: record 300 starts with 0x2C,
  // 0x01, and number_of gives back 44 | 256 = 300.
  std::string s(size, filler);
  s[0] = static_cast<char>(r & 0xFF);
  s[1] = static_cast<char>(r >> 8);
  return s;
}

int number_of(const std::uint8_t* record) { return record[0] | record[1] << 8; }

class RecordFileTest : public FileTest {
 protected:
  // Closes before the base teardown, so the handle and the buffer are given back even when an
  // assertion ended the test early. After a test that closed the file itself, this second close
  // does nothing.
  void TearDown() override {
    recfile_close(file_);
    FileTest::TearDown();
  }
  void make_records(const std::string& name, int n, std::uint16_t size, const std::string& tail = "") {
    std::string all;
    for (int r = 0; r < n; ++r) all += record_bytes(r, size);
    write_file(name, all + tail);
  }
  // Overwrites record r on the disk, behind the record file's back.
  void poke(const std::string& name, int r, std::uint16_t size, char filler) {
    std::string all = read_file(name);
    all.replace(static_cast<std::size_t>(r) * size, size, record_bytes(r, size, filler));
    write_file(name, all);
  }
  RecordFile file_;
};

// The number asked for is cut to the whole records that fit: 65,024 / 53 gives 1226 and a
// remainder, and 1226 * 53 = 64,978 bytes. The three records in the file play no part in it.
TEST_F(RecordFileTest, Open_53ByteRecords2000Asked_Gets1226PerBuffer) {
  make_records("nodes", 3, 53);
  recfile_open(file_, "NODES", 2000, 53);
  EXPECT_FALSE(recfile_error);
  EXPECT_EQ(file_.buffer_records, 1226);
  EXPECT_EQ(file_.buffer_size, 64978);
  EXPECT_NE(file_.buffer, nullptr);
  EXPECT_TRUE(file_.backward);
}

// After a failed open the other calls must still accept the RecordFile: read and write report an
// error, close has nothing to give back, and none of them creates the file.
TEST_F(RecordFileTest, Open_MissingFile_ErrorNoBufferAndEverythingAfterIsHarmless) {
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  EXPECT_TRUE(recfile_error);
  EXPECT_EQ(file_.handle, -1);
  EXPECT_EQ(file_.buffer, nullptr);
  std::uint8_t record[play_size] = {};
  recfile_read(file_, record);
  EXPECT_TRUE(recfile_error);
  recfile_write(file_, record);
  EXPECT_TRUE(recfile_error);
  recfile_close(file_);
  EXPECT_FALSE(std::filesystem::exists("TUMBRX.DAT"));
}

TEST_F(RecordFileTest, EmptyFile_ReadMeetsEndThenWriteStoresRecordZero) {
  ASSERT_TRUE(recfile_create("TUMBRX.DAT"));
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  ASSERT_FALSE(recfile_error);
  std::uint8_t record[play_size];
  std::memset(record, 0xEE, sizeof record);
  recfile_read(file_, record);
  EXPECT_TRUE(recfile_error);
  for (std::uint8_t b : record) ASSERT_EQ(b, 0xEE);
  const std::string first = record_bytes(0, play_size, 'w');
  recfile_write(file_, first.data());
  EXPECT_FALSE(recfile_error);
  EXPECT_EQ(read_file("TUMBRX.DAT").size(), 0u);  // still in the buffer
  recfile_flush(file_);
  EXPECT_FALSE(recfile_error);
  EXPECT_EQ(read_file("TUMBRX.DAT"), first);
}

// The file is 3 * 36 + 10 = 118 bytes long. Its last 10 bytes are less than a record, so the
// fourth read ends as at the end of the file and copies nothing.
TEST_F(RecordFileTest, TrailingPartialRecord_IsNeverRead) {
  make_records("tumbrx.dat", 3, play_size, std::string(10, 'T'));
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  std::uint8_t record[play_size];
  for (int r = 0; r < 3; ++r) {
    recfile_read(file_, record);
    ASSERT_FALSE(recfile_error) << r;
    EXPECT_EQ(number_of(record), r);
  }
  std::memset(record, 0xEE, sizeof record);
  recfile_read(file_, record);
  EXPECT_TRUE(recfile_error);
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_TRUE(recfile_eof(file_));
}

TEST_F(RecordFileTest, ReadThenOverwriteRecordFour_ChangesOnlyThatRecord) {
  make_records("tumbrx.dat", 12, play_size);
  const std::string before = read_file("tumbrx.dat");
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  std::uint8_t record[play_size];
  // The position is now 5, one past the record to be changed, hence the step back by one before
  // the write.
  for (int r = 0; r <= 4; ++r) recfile_read(file_, record);
  ASSERT_EQ(number_of(record), 4);
  recfile_seek(file_, static_cast<std::uint16_t>(recfile_position(file_) - 1));
  const std::string changed = record_bytes(4, play_size, 'X');
  recfile_write(file_, changed.data());
  EXPECT_EQ(file_.base, 4);  // the read-ahead is gone: the window starts at 4
  EXPECT_EQ(file_.count, 1);
  recfile_close(file_);
  std::string expected = before;
  expected.replace(4 * play_size, play_size, changed);
  EXPECT_EQ(read_file("tumbrx.dat"), expected);
}

TEST_F(RecordFileTest, SeekToEndOfWindow_KeepsBufferAndNextReadRefillsFromThere) {
  make_records("recs", 30, 10);
  recfile_open(file_, "RECS", 8, 10);
  std::uint8_t record[10];
  recfile_read(file_, record);
  ASSERT_EQ(file_.base, 0);
  ASSERT_EQ(file_.count, 8);
  // The window holds records 0 to 7, so 8 is its end and not outside it: next may equal count. The
  // buffer stays until the next read needs more, which then starts the window at 8.
  recfile_seek(file_, 8);
  EXPECT_EQ(file_.base, 0);
  EXPECT_EQ(file_.next, 8);
  EXPECT_EQ(file_.count, 8);
  recfile_read(file_, record);
  EXPECT_EQ(number_of(record), 8);
  EXPECT_EQ(file_.base, 8);
}

TEST_F(RecordFileTest, BackwardSeek_RefillsFromAQuarterBufferBehind) {
  make_records("nodes", 120, 53);
  recfile_open(file_, "NODES", 20, 53);
  std::uint8_t record[53];
  for (int r = 0; r < 100; ++r) {
    recfile_read(file_, record);
    ASSERT_EQ(number_of(record), r);
  }
  // The window stands at 80 to 99, so 50 is a jump backwards. A quarter of 20 records is 5: the
  // refill starts at 45, covers 45 to 64 and leaves 50 at index 5.
  recfile_seek(file_, 50);
  recfile_read(file_, record);
  EXPECT_EQ(number_of(record), 50);
  EXPECT_EQ(file_.base, 45);
  EXPECT_EQ(file_.count, 20);
  // Record 46 comes from the buffer: a change on the disk is not seen.
  poke("nodes", 46, 53, 'Z');
  recfile_seek(file_, 46);
  recfile_read(file_, record);
  EXPECT_EQ(number_of(record), 46);
  EXPECT_EQ(record[2], 'p');
}

TEST_F(RecordFileTest, BackwardWalk_OneRecordAtATime_ReadsInBlocks) {
  make_records("nodes", 40, 53);
  recfile_open(file_, "NODES", 20, 53);
  std::uint8_t record[53];
  for (int r = 0; r < 40; ++r) recfile_read(file_, record);
  // A changed base marks a refill. The walk starts with records 20 to 39 in the window; the
  // refills for 19, 13, 7 and 1 then start at 14, 8, 2 and 0, four in all. Without the reading
  // behind, each step below 20 would cost one.
  int refills = 0;
  std::uint16_t base = file_.base;
  for (int r = 39; r >= 0; --r) {
    recfile_seek(file_, static_cast<std::uint16_t>(r));
    recfile_read(file_, record);
    ASSERT_EQ(number_of(record), r);
    if (file_.base != base) ++refills;
    base = file_.base;
  }
  EXPECT_LE(refills, 4);
}

// A quarter of 3 records is 0 in whole numbers, so the refill starts at the very record asked for.
TEST_F(RecordFileTest, FewerThanFourPerBuffer_NoReadBehind) {
  make_records("small", 20, 8);
  recfile_open(file_, "SMALL", 3, 8);
  std::uint8_t record[8];
  for (int r = 0; r < 12; ++r) recfile_read(file_, record);
  recfile_seek(file_, 5);
  recfile_read(file_, record);
  EXPECT_EQ(number_of(record), 5);
  EXPECT_EQ(file_.base, 5);
}

TEST_F(RecordFileTest, BackwardSeekToExactEnd_IsEndOfFileAndAWriteAppends) {
  make_records("recs", 10, 12);
  recfile_open(file_, "RECS", 8, 12);
  // Goes past the end first, so that the next seek is a backward one. A refill for it may start
  // behind the end, yet the position must stay 10 and not slip back onto an existing record.
  recfile_seek(file_, 14);
  recfile_seek(file_, 10);  // backwards, onto the end of the file
  std::uint8_t record[12];
  std::memset(record, 0xEE, sizeof record);
  recfile_read(file_, record);
  EXPECT_TRUE(recfile_error);
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_EQ(recfile_position(file_), 10);
  const std::string appended = record_bytes(10, 12, 'a');
  recfile_write(file_, appended.data());
  recfile_close(file_);
  const std::string all = read_file("recs");
  ASSERT_EQ(all.size(), 11u * 12);
  EXPECT_EQ(all.substr(120), appended);
}

TEST_F(RecordFileTest, ReadToEndThenWrite_AppendsAtTheEnd) {
  make_records("tumbrx.dat", 7, play_size);
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  recfile_seek(file_, 0);
  std::uint8_t record[play_size];
  int n = 0;
  // Seven records come in windows of five and two. The read that fails leaves the position at 7,
  // where the write then puts the new record.
  for (;;) {
    recfile_read(file_, record);
    if (recfile_error) break;
    ++n;
  }
  EXPECT_EQ(n, 7);
  const std::string caller = record_bytes(7, play_size, 'c');
  recfile_write(file_, caller.data());
  recfile_flush(file_);
  EXPECT_EQ(read_file("tumbrx.dat").size(), 8u * play_size);
  EXPECT_EQ(read_file("tumbrx.dat").substr(7 * play_size), caller);
}

TEST_F(RecordFileTest, ManyWrites_SpillFullBuffersInOrder) {
  ASSERT_TRUE(recfile_create("OUT"));
  recfile_open(file_, "OUT", 4, 6);
  std::string expected;
  // Eleven records through a buffer of four: 4 + 4 reach the disk on the way, and the last 3 wait
  // in the buffer for the close.
  for (int r = 0; r < 11; ++r) {
    const std::string rec = record_bytes(r, 6, 'q');
    recfile_write(file_, rec.data());
    expected += rec;
  }
  EXPECT_EQ(read_file("OUT").size(), 8u * 6);  // two full buffers written back
  recfile_close(file_);
  EXPECT_EQ(read_file("OUT"), expected);
}

TEST_F(RecordFileTest, ShortWrite_SetsErrorAndClearsTheBufferAllTheSame) {
  // This Linux device opens normally and refuses writes as a full disk does. One record does not
  // fill the buffer of four, so recfile_write reports nothing and the failure comes with the
  // flush.
  recfile_open(file_, "/dev/full", 4, 6);
  ASSERT_FALSE(recfile_error);
  const std::string rec = record_bytes(0, 6);
  recfile_write(file_, rec.data());
  EXPECT_FALSE(recfile_error);
  recfile_flush(file_);
  EXPECT_TRUE(recfile_error);
  // The buffer is dropped although its record was lost, so the close does not try it again. The
  // failed field still tells of the loss once recfile_error has been set anew.
  EXPECT_FALSE(file_.dirty);
  EXPECT_EQ(file_.count, 0);
  EXPECT_EQ(recfile_position(file_), 1);  // the record stays counted as written
  EXPECT_TRUE(file_.failed);
}

TEST_F(RecordFileTest, CloseTwice_SecondDoesNothingAndMemoryComesBack) {
  make_records("recs", 3, 36);
  // The measure for the buffer's memory: less is free while the file is open, the first close
  // restores the figure, and the second must not change it by giving the buffer back again.
  const std::int32_t free_before = dos_maxavail();
  recfile_open(file_, "RECS", 5, 36);
  EXPECT_LT(dos_maxavail(), free_before);
  recfile_close(file_);
  EXPECT_EQ(file_.buffer, nullptr);
  EXPECT_EQ(file_.handle, -1);
  EXPECT_EQ(dos_maxavail(), free_before);
  recfile_close(file_);
  EXPECT_EQ(dos_maxavail(), free_before);
}

TEST_F(RecordFileTest, Create_TruncatesAnExistingFile) {
  write_file("endpcb", "something");
  EXPECT_TRUE(recfile_create("ENDPCB"));
  EXPECT_EQ(read_file("endpcb"), "");
  foundation_settings.retry_count = 1;
  catch_diag_lines();
  EXPECT_FALSE(recfile_create("NODIR\\ENDPCB"));
}

// --- Files past 16 bits of records, and reads that fail --------------------------------

// Record r of a file of 32-bit numbers: the number itself.
std::string numbered_records(std::uint32_t n) {
  std::string all(4u * n, '\0');
  for (std::uint32_t r = 0; r < n; ++r) std::memcpy(all.data() + 4 * r, &r, 4);
  return all;
}

std::uint32_t number_in(const std::uint8_t* record) {
  std::uint32_t r;
  std::memcpy(&r, record, 4);
  return r;
}

TEST_F(RecordFileTest, PastSixteenBitsOfRecords_EveryRecordReadInItsPlaceAndWrittenThere) {
  // More than 65,536, so a record number kept in 16 bits would wrap: record 65,536 would be taken
  // for record 0.
  constexpr std::uint32_t n = 70000;
  const std::string all = numbered_records(n);
  write_file("big", all);
  recfile_open(file_, "BIG", 5, 4);
  std::uint8_t record[4];
  std::uint32_t read = 0;
  for (;;) {
    recfile_read(file_, record);
    if (recfile_error) break;
    ASSERT_EQ(number_in(record), read);
    ++read;
  }
  EXPECT_EQ(read, n);
  EXPECT_FALSE(file_.failed);
  EXPECT_EQ(recfile_position(file_), n);
  // Back, past the wrap, and forward again; then a record there rewritten.
  for (std::uint32_t at : {65536u, 65535u, 69999u, 3u, 66000u}) {
    recfile_seek(file_, at);
    recfile_read(file_, record);
    ASSERT_FALSE(recfile_error) << at;
    EXPECT_EQ(number_in(record), at);
    EXPECT_EQ(recfile_position(file_), at + 1);
  }
  recfile_seek(file_, 65536);
  const std::uint32_t changed = 0xABCDEF;
  recfile_write(file_, &changed);
  recfile_close(file_);
  std::string expected = all;
  std::memcpy(expected.data() + 4 * 65536, &changed, 4);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 280,000 bytes.
  EXPECT_TRUE(read_file("big") == expected) << "a record other than 65,536 changed";
}

TEST_F(RecordFileTest, ReadRefusedByAnotherNodesLock_IsAFailureNotTheEnd) {
  make_records("tumbrx.dat", 20, play_size);
  // Locks record 12, bytes 432 to 467, from another process. Windows of five take records 0 to 4,
  // 5 to 9, then 10 to 14; the third meets the lock, so records 10 and 11 are not had either.
  const int holder = host_start_lock_holder(host("tumbrx.dat"), 12 * play_size, play_size);
  ASSERT_GT(holder, 0);
  foundation_settings.retry_count = 1;
  catch_diag_lines();
  recfile_open(file_, "TUMBRX.DAT", 5, play_size);
  std::uint8_t record[play_size];
  int read = 0;
  for (;;) {
    recfile_read(file_, record);
    if (recfile_error) break;
    ++read;
  }
  host_stop_lock_holder(holder);
  EXPECT_EQ(read, 10);  // the window of records 10..14 could not be had
  EXPECT_TRUE(file_.failed);
  EXPECT_EQ(diag_lines().size(), 1u);
  // Once the lock is gone the same file reads to its end.
  recfile_open(file_, "TUMBRX.DAT", 5, play_size, 0);
  for (read = 0;; ++read) {
    recfile_read(file_, record);
    if (recfile_error) break;
  }
  EXPECT_EQ(read, 20);
  EXPECT_FALSE(file_.failed);
}

TEST_F(RecordFileTest, OpenGuarded_HoldsTheGuardUntilClose_OrOpensNothing) {
  make_records("tumbrx.dat", 3, play_size);
  recfile_open_guarded(file_, "TUMBRX.DAT", 5, play_size);
  ASSERT_FALSE(recfile_error);
  EXPECT_TRUE(file_.guarded);
  EXPECT_EQ(host_start_lock_holder(host("tumbrx.dat"), dos_guard_offset, 1), -1);
  recfile_close(file_);
  EXPECT_FALSE(file_.guarded);

  // Another node's guard past the wait, and a missing file: no file, and why.
  const int holder = host_start_lock_holder(host("tumbrx.dat"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_guard_wait_ms = 100;
  recfile_open_guarded(file_, "TUMBRX.DAT", 5, play_size);
  EXPECT_TRUE(recfile_error);
  EXPECT_EQ(file_.buffer, nullptr);
  EXPECT_EQ(dos_regs.last_error, dos_error_lock_violation);
  host_stop_lock_holder(holder);
  foundation_settings.dos_guard_wait_ms = 3000;
  // The last error tells the two refusals apart: a guard kept too long, and a file that is not
  // there, which asking for the guard must not create.
  recfile_open_guarded(file_, "WINROLLS", 5, play_size);
  EXPECT_TRUE(recfile_error);
  EXPECT_EQ(dos_regs.last_error, dos_error_file_not_found);
  EXPECT_FALSE(std::filesystem::exists("WINROLLS"));
}

}  // namespace
